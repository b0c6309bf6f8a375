<?xml version="1.0" encoding="utf-8" standalone="no"?>
<program>
  <uses unit="unit1.pas" pos="2:1">
    <procedure pos="1:1">
      <name text="U" pos="1:12"/>
      <compoundstmt pos="2:1"/>
    </procedure>
    <compoundstmt pos="5:1"/>
  </uses>
  <const pos="4:3">
    <ident text="Max" pos="4:6"/>
    <expr pos="4:9" pos1="4:11">
      <number text="10" pos="4:11"/>
    </expr>
  </const>
  <var pos="6:3">
    <ident text="i" pos="6:4"/>
    <ident text="j" pos="6:7"/>
    <type text="Integer" pos="6:16"/>
  </var>
  <var pos="7:3">
    <ident text="s" pos="7:4"/>
    <type text="String" pos="7:12"/>
    <init pos="7:13">
      <expr pos="7:15" pos1="7:18">
        <string text="'a'" pos="7:18"/>
      </expr>
    </init>
  </var>
  <var pos="8:3">
    <ident text="arr" pos="8:6"/>
    <array pos="8:8">
      <dim pos="8:14">
        <expr pos="8:14" pos1="8:15">
          <number text="0" pos="8:15"/>
        </expr>
        <expr pos="8:17" pos1="8:18">
          <number text="9" pos="8:18"/>
        </expr>
      </dim>
      <dim pos="8:20">
        <expr pos="8:20" pos1="8:21">
          <number text="2" pos="8:21"/>
        </expr>
      </dim>
    </array>
    <type text="Integer" pos="8:33"/>
  </var>
  <var pos="9:3">
    <ident text="list" pos="9:7"/>
    <array pos="9:9"/>
    <type text="Variant" pos="9:25"/>
  </var>
  <procedure pos="11:1">
    <name text="Show" pos="11:15"/>
    <parameters pos="11:15">
      <varparams pos="11:16"/>
      <var pos="11:20">
        <ident text="x" pos="11:21"/>
        <type text="Integer" pos="11:30"/>
      </var>
      <var pos="11:38">
        <ident text="y" pos="11:39"/>
        <type text="String" pos="11:47"/>
      </var>
    </parameters>
    <compoundstmt pos="12:1">
      <assignstmt pos="13:3">
        <dsgn pos="13:3">
          <node text="x" pos="13:4"/>
        </dsgn>
        <expr pos="13:8" pos1="13:13">
          <dsgn pos="13:8">
            <node text="x" pos="13:9"/>
          </dsgn>
          <op text="+" pos="13:11"/>
          <number text="1" pos="13:13"/>
        </expr>
      </assignstmt>
    </compoundstmt>
  </procedure>
  <function pos="16:1">
    <name text="Twice" pos="16:15"/>
    <parameters pos="16:15">
      <var pos="16:16">
        <ident text="a" pos="16:17"/>
        <type text="Integer" pos="16:26"/>
      </var>
    </parameters>
    <type text="Integer" pos="16:36"/>
    <var pos="17:5">
      <ident text="t" pos="17:6"/>
      <type text="Integer" pos="17:15"/>
    </var>
    <compoundstmt pos="18:1">
      <assignstmt pos="19:3">
        <dsgn pos="19:3">
          <node text="Result" pos="19:9"/>
        </dsgn>
        <expr pos="19:13" pos1="19:63">
          <dsgn pos="19:13">
            <node text="a" pos="19:14"/>
          </dsgn>
          <op text="*" pos="19:16"/>
          <number text="2" pos="19:18"/>
          <op text="div" pos="19:22"/>
          <number text="1" pos="19:24"/>
          <op text="mod" pos="19:28"/>
          <number text="3" pos="19:30"/>
          <op text="and" pos="19:34"/>
          <number text="7" pos="19:36"/>
          <op text="shl" pos="19:40"/>
          <number text="1" pos="19:42"/>
          <op text="shr" pos="19:46"/>
          <number text="1" pos="19:48"/>
          <op text="/" pos="19:50"/>
          <number text="2" pos="19:52"/>
          <op text="as" pos="19:55"/>
          <dsgn pos="19:56">
            <node text="TObject" pos="19:63"/>
          </dsgn>
        </expr>
      </assignstmt>
      <exit pos="20:3"/>
    </compoundstmt>
  </function>
  <compoundstmt pos="23:1">
    <assignstmt pos="24:3">
      <dsgn pos="24:3">
        <node text="i" pos="24:4"/>
      </dsgn>
      <expr pos="24:8" pos1="24:29">
        <op text="unminus" pos="24:9"/>
        <number text="1" pos="24:10"/>
        <op text="+" pos="24:12"/>
        <number text="2" pos="24:14"/>
        <op text="-" pos="24:16"/>
        <number text="3" pos="24:18"/>
        <op text="or" pos="24:21"/>
        <number text="4" pos="24:23"/>
        <op text="xor" pos="24:27"/>
        <number text="5" pos="24:29"/>
      </expr>
    </assignstmt>
    <assignstmt pos="25:3">
      <dsgn pos="25:3">
        <node text="s" pos="25:4"/>
      </dsgn>
      <expr pos="25:8" pos1="25:30">
        <string text="'it's'" pos="25:15"/>
        <op text="+" pos="25:17"/>
        <string text="'&#13;&#10;'" pos="25:24"/>
        <op text="+" pos="25:26"/>
        <string text="'x'" pos="25:30"/>
      </expr>
    </assignstmt>
    <assignstmt pos="26:3">
      <dsgn pos="26:3">
        <node text="j" pos="26:4"/>
      </dsgn>
      <expr pos="26:8" pos1="26:11">
        <number text="$FF" pos="26:11"/>
      </expr>
    </assignstmt>
    <ifstmt pos="27:3">
      <expr pos="27:6" pos1="27:31">
        <op text="(" pos="27:7"/>
        <expr pos="27:7" pos1="27:13">
          <dsgn pos="27:7">
            <node text="i" pos="27:8"/>
          </dsgn>
          <op text="&#62;=" pos="27:11"/>
          <number text="1" pos="27:13"/>
        </expr>
        <op text=")" pos="27:14"/>
        <op text="and" pos="27:18"/>
        <op text="not" pos="27:22"/>
        <op text="(" pos="27:24"/>
        <expr pos="27:24" pos1="27:30">
          <dsgn pos="27:24">
            <node text="j" pos="27:25"/>
          </dsgn>
          <op text="&#60;&#62;" pos="27:28"/>
          <number text="2" pos="27:30"/>
        </expr>
        <op text=")" pos="27:31"/>
      </expr>
      <thenstmt pos="28:5">
        <callstmt pos="28:5">
          <dsgn pos="28:5">
            <node text="Show" pos="28:9"/>
            <expr pos="28:10" pos1="28:11">
              <dsgn pos="28:10">
                <node text="i" pos="28:11"/>
              </dsgn>
            </expr>
            <expr pos="28:13" pos1="28:14">
              <dsgn pos="28:13">
                <node text="s" pos="28:14"/>
              </dsgn>
            </expr>
          </dsgn>
        </callstmt>
      </thenstmt>
      <elsestmt pos="30:5">
        <assignstmt pos="30:5">
          <dsgn pos="30:5">
            <node text="i" pos="30:6"/>
          </dsgn>
          <expr pos="30:10" pos1="30:11">
            <number text="0" pos="30:11"/>
          </expr>
        </assignstmt>
      </elsestmt>
    </ifstmt>
    <casestmt pos="31:3">
      <expr pos="31:8" pos1="31:9">
        <dsgn pos="31:8">
          <node text="i" pos="31:9"/>
        </dsgn>
      </expr>
      <caseselector pos="32:5">
        <set pos="32:5">
          <expr pos="32:5" pos1="32:6">
            <number text="1" pos="32:6"/>
          </expr>
          <expr pos="32:8" pos1="32:9">
            <number text="2" pos="32:9"/>
          </expr>
          <range text="." pos="32:10"/>
          <expr pos="32:11" pos1="32:12">
            <number text="3" pos="32:12"/>
          </expr>
        </set>
        <assignstmt pos="32:14">
          <dsgn pos="32:14">
            <node text="j" pos="32:15"/>
          </dsgn>
          <expr pos="32:19" pos1="32:20">
            <number text="1" pos="32:20"/>
          </expr>
        </assignstmt>
      </caseselector>
      <caseselector pos="33:5">
        <set pos="33:5">
          <expr pos="33:5" pos1="33:6">
            <number text="4" pos="33:6"/>
          </expr>
        </set>
        <assignstmt pos="33:8">
          <dsgn pos="33:8">
            <node text="j" pos="33:9"/>
          </dsgn>
          <expr pos="33:13" pos1="33:14">
            <number text="2" pos="33:14"/>
          </expr>
        </assignstmt>
      </caseselector>
      <assignstmt pos="35:5">
        <dsgn pos="35:5">
          <node text="j" pos="35:6"/>
        </dsgn>
        <expr pos="35:10" pos1="35:11">
          <number text="3" pos="35:11"/>
        </expr>
      </assignstmt>
    </casestmt>
    <repeatstmt pos="37:3">
      <assignstmt pos="38:5">
        <dsgn pos="38:5">
          <node text="i" pos="38:6"/>
        </dsgn>
        <expr pos="38:10" pos1="38:15">
          <dsgn pos="38:10">
            <node text="i" pos="38:11"/>
          </dsgn>
          <op text="+" pos="38:13"/>
          <number text="1" pos="38:15"/>
        </expr>
      </assignstmt>
      <ifstmt pos="39:5">
        <expr pos="39:8" pos1="39:13">
          <dsgn pos="39:8">
            <node text="i" pos="39:9"/>
          </dsgn>
          <op text="&#62;" pos="39:11"/>
          <number text="5" pos="39:13"/>
        </expr>
        <thenstmt pos="39:19">
          <break pos="39:19"/>
        </thenstmt>
        <elsestmt pos="39:30">
          <continue pos="39:30"/>
        </elsestmt>
      </ifstmt>
      <expr pos="40:9" pos1="40:15">
        <dsgn pos="40:9">
          <node text="i" pos="40:10"/>
        </dsgn>
        <op text="=" pos="40:12"/>
        <number text="10" pos="40:15"/>
      </expr>
    </repeatstmt>
    <whilestmt pos="41:3">
      <expr pos="41:9" pos1="41:15">
        <dsgn pos="41:9">
          <node text="i" pos="41:10"/>
        </dsgn>
        <op text="&#60;" pos="41:12"/>
        <number text="20" pos="41:15"/>
      </expr>
      <assignstmt pos="41:19">
        <dsgn pos="41:19">
          <node text="i" pos="41:20"/>
        </dsgn>
        <expr pos="41:24" pos1="41:29">
          <dsgn pos="41:24">
            <node text="i" pos="41:25"/>
          </dsgn>
          <op text="+" pos="41:27"/>
          <number text="1" pos="41:29"/>
        </expr>
      </assignstmt>
    </whilestmt>
    <forstmt pos="42:3">
      <ident text="i" pos="42:8"/>
      <expr pos="42:12" pos1="42:13">
        <number text="1" pos="42:13"/>
      </expr>
      <expr pos="42:17" pos1="42:20">
        <dsgn pos="42:17">
          <node text="Max" pos="42:20"/>
        </dsgn>
      </expr>
      <assignstmt pos="42:24">
        <dsgn pos="42:24">
          <node text="j" pos="42:25"/>
        </dsgn>
        <expr pos="42:29" pos1="42:34">
          <dsgn pos="42:29">
            <node text="j" pos="42:30"/>
          </dsgn>
          <op text="*" pos="42:32"/>
          <dsgn pos="42:33">
            <node text="i" pos="42:34"/>
          </dsgn>
        </expr>
      </assignstmt>
    </forstmt>
    <forstmt pos="43:3">
      <ident text="i" pos="43:8"/>
      <expr pos="43:12" pos1="43:14">
        <number text="10" pos="43:14"/>
      </expr>
      <downto text="downto" pos="43:21"/>
      <expr pos="43:22" pos1="43:23">
        <number text="1" pos="43:23"/>
      </expr>
      <callstmt pos="43:27">
        <dsgn pos="43:27">
          <node text="Twice" pos="43:32"/>
          <expr pos="43:33" pos1="43:34">
            <dsgn pos="43:33">
              <node text="i" pos="43:34"/>
            </dsgn>
          </expr>
        </dsgn>
      </callstmt>
    </forstmt>
    <trystmt pos="44:3">
      <assignstmt pos="45:5">
        <dsgn pos="45:5">
          <node text="arr" pos="45:8"/>
          <node text="[" pos="45:9"/>
          <expr pos="45:9" pos1="45:10">
            <number text="0" pos="45:10"/>
          </expr>
          <expr pos="45:12" pos1="45:13">
            <number text="1" pos="45:13"/>
          </expr>
        </dsgn>
        <expr pos="45:18" pos1="45:26">
          <dsgn pos="45:18">
            <node text="Twice" pos="45:23"/>
            <expr pos="45:24" pos1="45:25">
              <dsgn pos="45:24">
                <node text="i" pos="45:25"/>
              </dsgn>
            </expr>
          </dsgn>
        </expr>
      </assignstmt>
      <finallystmt pos="47:5">
        <assignstmt pos="47:5">
          <dsgn pos="47:5">
            <node text="j" pos="47:6"/>
          </dsgn>
          <expr pos="47:10" pos1="47:11">
            <number text="0" pos="47:11"/>
          </expr>
        </assignstmt>
      </finallystmt>
    </trystmt>
    <trystmt pos="49:3">
      <assignstmt pos="50:5">
        <dsgn pos="50:5">
          <node text="j" pos="50:6"/>
        </dsgn>
        <expr pos="50:10" pos1="50:11">
          <number text="1" pos="50:11"/>
        </expr>
      </assignstmt>
      <exceptstmt pos="52:5">
        <assignstmt pos="52:5">
          <dsgn pos="52:5">
            <node text="j" pos="52:6"/>
          </dsgn>
          <expr pos="52:10" pos1="52:11">
            <number text="2" pos="52:11"/>
          </expr>
        </assignstmt>
      </exceptstmt>
    </trystmt>
    <with pos="54:3">
      <dsgn pos="54:8">
        <node text="Memo1" pos="54:13"/>
      </dsgn>
      <dsgn pos="54:15">
        <node text="Font" pos="54:19"/>
      </dsgn>
      <assignstmt pos="55:5">
        <dsgn pos="55:5">
          <node text="Color" pos="55:10"/>
        </dsgn>
        <expr pos="55:14" pos1="55:25">
          <dsgn pos="55:14">
            <node text="i" pos="55:15"/>
          </dsgn>
          <op text="in" pos="55:18"/>
          <set pos="55:20">
            <expr pos="55:20" pos1="55:21">
              <number text="1" pos="55:21"/>
            </expr>
            <expr pos="55:23" pos1="55:24">
              <number text="2" pos="55:24"/>
            </expr>
          </set>
        </expr>
      </assignstmt>
    </with>
    <assignstmt pos="56:3">
      <dsgn pos="56:3">
        <node text="j" pos="56:4"/>
      </dsgn>
      <expr pos="56:8" pos1="56:29">
        <dsgn pos="56:28">
          <node text="Get" pos="56:28"/>
          <expr pos="56:28" pos1="56:28">
            <string text="'Customers.&#34;Company&#34;'" pos="56:28"/>
          </expr>
        </dsgn>
      </expr>
    </assignstmt>
    <ifstmt pos="57:3">
      <expr pos="57:6" pos1="57:23">
        <dsgn pos="57:6">
          <node text="Sender" pos="57:12"/>
        </dsgn>
        <op text="is" pos="57:15"/>
        <dsgn pos="57:16">
          <node text="TObject" pos="57:23"/>
        </dsgn>
      </expr>
      <thenstmt pos="57:29">
        <assignstmt pos="57:29">
          <dsgn pos="57:29">
            <node text="s" pos="57:30"/>
          </dsgn>
          <expr pos="57:34" pos1="57:57">
            <dsgn pos="57:34">
              <node text="Memo1" pos="57:39"/>
              <node text="Lines" pos="57:45"/>
              <node text="Text" pos="57:50"/>
            </dsgn>
            <op text="&#60;=" pos="57:53"/>
            <string text="'x'" pos="57:57"/>
          </expr>
        </assignstmt>
      </thenstmt>
    </ifstmt>
    <assignstmt pos="58:3">
      <dsgn pos="58:3">
        <node text="p" pos="58:4"/>
      </dsgn>
      <expr pos="58:8" pos1="58:13">
        <dsgn pos="58:8">
          <addr text="@" pos="58:9"/>
          <node text="Show" pos="58:13"/>
        </dsgn>
      </expr>
    </assignstmt>
  </compoundstmt>
  <types/>
</program>
