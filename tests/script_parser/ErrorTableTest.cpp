// Syntax errors: the first recorded error's message at the right line and column.
#include <gtest/gtest.h>

#include "Helpers.h"

namespace qpx::script::test {
namespace {

// One row of the error table: the language name, the script text, and the expected Outcome string.
struct ErrorCase {
  const char* language;
  const char* text;
  const char* expected;  // "line:column: message"
};

const ErrorCase kErrors[] = {
    {"PascalScript", "begin end", "1:10: '.' expected"},
    {"PascalScript", "begin\n  a := 1\n  b := 2\nend.", "3:3: ';' expected"},
    {"PascalScript", "begin if a b := 1 end.", "1:12: 'THEN' expected"},
    {"PascalScript", "begin while a b end.", "1:15: 'DO' expected"},
    {"PascalScript", "begin for i = 1 to 2 do end.", "1:13: ':' expected"},
    {"PascalScript", "begin for i := 1 do end.", "1:18: 'TO' or 'DOWNTO' expected"},
    {"PascalScript", "begin repeat a := 1 end.", "1:21: 'UNTIL' expected"},
    {"PascalScript", "begin try a := 1 end.", "1:18: 'FINALLY' or 'EXCEPT' expected"},
    {"PascalScript", "var x integer; begin end.", "1:7: ':' expected"},
    {"PascalScript", "begin a := (1 + 2; end.", "1:18: ')' expected"},
    {"PascalScript", "begin a := ; end.", "1:12: Expression expected"},
    {"PascalScript", "begin case a 1: ; end end.", "1:14: 'OF' expected"},
    {"PascalScript", "procedure P begin end; begin end.", "1:13: ';' expected"},
    {"PascalScript", "const X 1; begin end.", "1:9: '=' expected"},
    {"PascalScript", "begin a := b[1; end.", "1:15: ']' expected"},
    {"PascalScript", "a := 1", "1:1: 'BEGIN' expected"},
    {"PascalScript", "begin a := <Cust.\"Name\" end.", "1:29: '>' expected"},
    {"PascalScript", "begin a.1 := 2 end.", "1:9: Identifier expected"},
    {"PascalScript", "begin with a b := 1 end.", "1:14: 'DO' expected"},
    {"PascalScript", "function F: ; begin end; begin end.", "1:13: Identifier expected"},
    {"C++Script", "{ a = 1 }", "1:9: ';' expected"},
    {"C++Script", "{ if a) b(); }", "1:6: '(' expected"},
    {"C++Script", "{ if (a b(); }", "1:9: ')' expected"},
    {"C++Script", "int x;", "1:7: '{' expected"},
    {"C++Script", "{ a = 1;", "1:9: '}' expected"},
    {"C++Script", "#define 5 { }", "1:9: Identifier expected"},
    {"C++Script", "{ do a(); b(); }", "1:11: 'WHILE' expected"},
    {"C++Script", "{ try { } x }", "1:11: 'FINALLY' or 'EXCEPT' expected"},
    {"C++Script", "{ IF (a) b(); }", "1:10: ';' expected"},  // names compare with case
    {"JScript", "if (a b();", "1:7: ')' expected"},
    {"JScript", "x = ;", "1:5: Expression expected"},
    {"JScript", "function (a) { }", "1:10: Expression expected"},
    {"JScript", "do x(); until (a);", "1:9: 'WHILE' expected"},
    {"JScript", "switch (a) case 1: b(); }", "1:12: '{' expected"},
    {"BasicScript", "if a b = 1", "1:6: 'THEN' expected"},
    {"BasicScript", "for i = 1 10\nnext", "1:11: 'TO' expected"},
    {"BasicScript", "while a\n  b = 1\n", "3:1: 'WEND' expected"},
    {"BasicScript", "x = 1 y = 2", "1:7: End of line expected"},
    {"BasicScript", "sub S\nend function", "2:5: 'SUB' expected"},
    {"BasicScript", "select i\ncase 1: a = 1\nend select", "1:8: 'CASE' expected"},
    {"BasicScript", "try\n a = 1\nend try", "3:1: 'FINALLY' or 'CATCH' expected"},
    {"BasicScript", "if a then\n b = 1\nend", "3:4: 'IF' expected"},
    {"BasicScript", "x = 1rem not a comment", "1:6: End of line expected"},
};

// The fixture has no state; it only fixes the parameter type to ErrorCase.
class ScriptParserErrors : public ::testing::TestWithParam<ErrorCase> {};

// Prints the language and text with any mismatch so the failing row can be found.
TEST_P(ScriptParserErrors, FirstErrorAtItsPosition) {
  const ErrorCase& c = GetParam();
  EXPECT_EQ(Outcome(c.text, c.language), c.expected) << c.language << ": " << c.text;
}

// ValuesIn makes one test instance per row of kErrors.
INSTANTIATE_TEST_SUITE_P(Table, ScriptParserErrors, ::testing::ValuesIn(kErrors));

}  // namespace
}  // namespace qpx::script::test
