<?xml version="1.0" encoding="utf-8" standalone="no"?>
<program>
  <compoundstmt pos="1:1">
    <uses unit="unit1.js" pos="1:1">
      <compoundstmt pos="1:1">
        <function pos="1:1">
          <name text="U" pos="1:11"/>
          <parameters pos="1:11"/>
          <compoundstmt pos="2:1"/>
        </function>
      </compoundstmt>
    </uses>
    <var pos="2:5">
      <ident text="i" pos="2:6"/>
      <init pos="2:7">
        <expr pos="2:9" pos1="2:10">
          <op text="(" pos="2:8"/>
          <number text="0" pos="2:10"/>
          <op text=")" pos="2:10"/>
        </expr>
      </init>
    </var>
    <var pos="2:12">
      <ident text="arr" pos="2:15"/>
      <array pos="2:15">
        <dim pos="2:16">
          <expr pos="2:16" pos1="2:18">
            <op text="(" pos="2:16"/>
            <number text="10" pos="2:18"/>
            <op text=")" pos="2:18"/>
          </expr>
        </dim>
        <dim pos="2:20">
          <expr pos="2:20" pos1="2:21">
            <op text="(" pos="2:19"/>
            <number text="2" pos="2:21"/>
            <op text=")" pos="2:21"/>
          </expr>
        </dim>
      </array>
    </var>
    <var pos="2:24">
      <ident text="s" pos="2:25"/>
    </var>
    <function pos="3:1">
      <name text="Show" pos="3:14"/>
      <parameters pos="3:14">
        <var pos="3:15">
          <varparam text="&#38;" pos="3:16"/>
          <ident text="x" pos="3:17"/>
        </var>
        <var pos="3:19">
          <ident text="y" pos="3:20"/>
        </var>
      </parameters>
      <compoundstmt pos="4:3">
        <assignstmt pos="4:3">
          <dsgn pos="4:3">
            <node text="x" pos="4:4"/>
          </dsgn>
          <modificator text="+" pos="4:6"/>
          <expr pos="4:8" pos1="4:9">
            <op text="(" pos="4:7"/>
            <number text="1" pos="4:9"/>
            <op text=")" pos="4:9"/>
          </expr>
        </assignstmt>
      </compoundstmt>
    </function>
    <function pos="6:1">
      <name text="Twice" pos="6:15"/>
      <parameters pos="6:15">
        <var pos="6:16">
          <ident text="a" pos="6:17"/>
        </var>
      </parameters>
      <compoundstmt pos="7:3">
        <return pos="7:3">
          <expr pos="7:10" pos1="7:15">
            <op text="(" pos="7:9"/>
            <dsgn pos="7:10">
              <node text="a" pos="7:11"/>
            </dsgn>
            <op text="*" pos="7:13"/>
            <number text="2" pos="7:15"/>
            <op text=")" pos="7:15"/>
          </expr>
        </return>
      </compoundstmt>
    </function>
    <assignstmt pos="9:1">
      <dsgn pos="9:1">
        <node text="i" pos="9:2"/>
      </dsgn>
      <expr pos="9:5" pos1="9:11">
        <op text="(" pos="9:4"/>
        <op text="unminus" pos="9:6"/>
        <number text="1" pos="9:7"/>
        <op text="+" pos="9:9"/>
        <number text="2" pos="9:11"/>
        <op text=")" pos="9:11"/>
      </expr>
    </assignstmt>
    <ifstmt pos="10:1">
      <expr pos="10:5" pos1="10:34">
        <op text="(" pos="10:5"/>
        <dsgn pos="10:5">
          <node text="i" pos="10:6"/>
        </dsgn>
        <op text="&#62;=" pos="10:9"/>
        <number text="1" pos="10:11"/>
        <op text=")" pos="10:11"/>
        <op text="and" pos="10:14"/>
        <op text="(" pos="10:14"/>
        <op text="not" pos="10:16"/>
        <op text="(" pos="10:17"/>
        <expr pos="10:17" pos1="10:23">
          <op text="(" pos="10:17"/>
          <dsgn pos="10:17">
            <node text="i" pos="10:18"/>
          </dsgn>
          <op text="&#60;&#62;" pos="10:21"/>
          <number text="2" pos="10:23"/>
          <op text=")" pos="10:23"/>
        </expr>
        <op text=")" pos="10:24"/>
        <op text=")" pos="10:24"/>
        <op text="or" pos="10:27"/>
        <op text="(" pos="10:27"/>
        <dsgn pos="10:28">
          <node text="i" pos="10:29"/>
        </dsgn>
        <op text="&#60;=" pos="10:32"/>
        <number text="0" pos="10:34"/>
        <op text=")" pos="10:34"/>
      </expr>
      <thenstmt pos="10:36">
        <callstmt pos="10:36">
          <dsgn pos="10:36">
            <node text="Show" pos="10:40"/>
            <expr pos="10:41" pos1="10:42">
              <op text="(" pos="10:41"/>
              <dsgn pos="10:41">
                <node text="i" pos="10:42"/>
              </dsgn>
              <op text=")" pos="10:42"/>
            </expr>
            <expr pos="10:44" pos1="10:45">
              <op text="(" pos="10:43"/>
              <dsgn pos="10:44">
                <node text="s" pos="10:45"/>
              </dsgn>
              <op text=")" pos="10:45"/>
            </expr>
          </dsgn>
        </callstmt>
      </thenstmt>
      <elsestmt pos="10:53">
        <assignstmt pos="10:53">
          <dsgn pos="10:53">
            <node text="i" pos="10:54"/>
          </dsgn>
          <expr pos="10:57" pos1="10:58">
            <op text="(" pos="10:56"/>
            <number text="0" pos="10:58"/>
            <op text=")" pos="10:58"/>
          </expr>
        </assignstmt>
      </elsestmt>
    </ifstmt>
    <casestmt pos="11:1">
      <expr pos="11:9" pos1="11:10">
        <op text="(" pos="11:9"/>
        <dsgn pos="11:9">
          <node text="i" pos="11:10"/>
        </dsgn>
        <op text=")" pos="11:10"/>
      </expr>
      <caseselector pos="12:3">
        <set pos="12:8">
          <expr pos="12:8" pos1="12:9">
            <op text="(" pos="12:7"/>
            <number text="1" pos="12:9"/>
            <op text=")" pos="12:9"/>
          </expr>
        </set>
        <assignstmt pos="12:11">
          <dsgn pos="12:11">
            <node text="i" pos="12:12"/>
          </dsgn>
          <expr pos="12:15" pos1="12:16">
            <op text="(" pos="12:14"/>
            <number text="1" pos="12:16"/>
            <op text=")" pos="12:16"/>
          </expr>
        </assignstmt>
      </caseselector>
      <caseselector pos="13:3">
        <set pos="13:8">
          <expr pos="13:8" pos1="13:9">
            <op text="(" pos="13:7"/>
            <number text="2" pos="13:9"/>
            <op text=")" pos="13:9"/>
          </expr>
          <range text="." pos="13:11"/>
          <expr pos="13:11" pos1="13:12">
            <op text="(" pos="13:11"/>
            <number text="3" pos="13:12"/>
            <op text=")" pos="13:12"/>
          </expr>
        </set>
        <compoundstmt pos="13:16">
          <assignstmt pos="13:16">
            <dsgn pos="13:16">
              <node text="i" pos="13:17"/>
            </dsgn>
            <expr pos="13:20" pos1="13:21">
              <op text="(" pos="13:19"/>
              <number text="2" pos="13:21"/>
              <op text=")" pos="13:21"/>
            </expr>
          </assignstmt>
          <break pos="13:23"/>
        </compoundstmt>
      </caseselector>
      <assignstmt pos="14:12">
        <dsgn pos="14:12">
          <node text="i" pos="14:13"/>
        </dsgn>
        <expr pos="14:16" pos1="14:17">
          <op text="(" pos="14:15"/>
          <number text="3" pos="14:17"/>
          <op text=")" pos="14:17"/>
        </expr>
      </assignstmt>
    </casestmt>
    <repeatstmt pos="16:1">
      <compoundstmt pos="16:6">
        <callstmt pos="16:6">
          <dsgn pos="16:6">
            <node text="i" pos="16:7"/>
          </dsgn>
          <modificator text="+" pos="16:9"/>
        </callstmt>
        <continue pos="16:11"/>
      </compoundstmt>
      <expr pos="16:30" pos1="16:37">
        <op text="(" pos="16:30"/>
        <dsgn pos="16:30">
          <node text="i" pos="16:31"/>
        </dsgn>
        <op text="=" pos="16:34"/>
        <number text="10" pos="16:37"/>
        <op text=")" pos="16:37"/>
      </expr>
      <inverse text="" pos="16:37"/>
    </repeatstmt>
    <whilestmt pos="17:1">
      <expr pos="17:8" pos1="17:14">
        <op text="(" pos="17:8"/>
        <dsgn pos="17:8">
          <node text="i" pos="17:9"/>
        </dsgn>
        <op text="&#60;" pos="17:11"/>
        <number text="20" pos="17:14"/>
        <op text=")" pos="17:14"/>
      </expr>
      <callstmt pos="17:16">
        <dsgn pos="17:16">
          <node text="i" pos="17:17"/>
        </dsgn>
        <modificator text="-" pos="17:19"/>
      </callstmt>
    </whilestmt>
    <cppforstmt pos="18:1">
      <assignstmt pos="18:6">
        <dsgn pos="18:6">
          <node text="i" pos="18:7"/>
        </dsgn>
        <expr pos="18:10" pos1="18:11">
          <op text="(" pos="18:9"/>
          <number text="0" pos="18:11"/>
          <op text=")" pos="18:11"/>
        </expr>
      </assignstmt>
      <expr pos="18:13" pos1="18:19">
        <op text="(" pos="18:12"/>
        <dsgn pos="18:13">
          <node text="i" pos="18:14"/>
        </dsgn>
        <op text="&#60;" pos="18:16"/>
        <number text="10" pos="18:19"/>
        <op text=")" pos="18:19"/>
      </expr>
      <callstmt pos="18:21">
        <dsgn pos="18:21">
          <node text="i" pos="18:22"/>
        </dsgn>
        <modificator text="+" pos="18:24"/>
      </callstmt>
      <assignstmt pos="18:26">
        <dsgn pos="18:26">
          <node text="s" pos="18:27"/>
        </dsgn>
        <expr pos="18:30" pos1="18:35">
          <op text="(" pos="18:29"/>
          <dsgn pos="18:30">
            <node text="s" pos="18:31"/>
          </dsgn>
          <op text="+" pos="18:33"/>
          <dsgn pos="18:34">
            <node text="i" pos="18:35"/>
          </dsgn>
          <op text=")" pos="18:35"/>
        </expr>
      </assignstmt>
    </cppforstmt>
    <cppforstmt pos="19:1">
      <var pos="19:10">
        <ident text="k" pos="19:11"/>
        <init pos="19:12">
          <expr pos="19:14" pos1="19:15">
            <op text="(" pos="19:13"/>
            <number text="0" pos="19:15"/>
            <op text=")" pos="19:15"/>
          </expr>
        </init>
      </var>
      <expr pos="19:17" pos1="19:22">
        <op text="(" pos="19:16"/>
        <dsgn pos="19:17">
          <node text="k" pos="19:18"/>
        </dsgn>
        <op text="&#60;" pos="19:20"/>
        <number text="2" pos="19:22"/>
        <op text=")" pos="19:22"/>
      </expr>
      <empty pos="19:24"/>
      <callstmt pos="19:26">
        <dsgn pos="19:26">
          <node text="k" pos="19:27"/>
        </dsgn>
        <modificator text="+" pos="19:29"/>
      </callstmt>
    </cppforstmt>
    <trystmt pos="20:1">
      <compoundstmt pos="20:7">
        <assignstmt pos="20:7">
          <dsgn pos="20:7">
            <node text="arr" pos="20:10"/>
            <node text="[" pos="20:11"/>
            <expr pos="20:11" pos1="20:12">
              <op text="(" pos="20:11"/>
              <number text="0" pos="20:12"/>
              <op text=")" pos="20:12"/>
            </expr>
            <expr pos="20:14" pos1="20:15">
              <op text="(" pos="20:13"/>
              <number text="1" pos="20:15"/>
              <op text=")" pos="20:15"/>
            </expr>
          </dsgn>
          <expr pos="20:19" pos1="20:27">
            <op text="(" pos="20:18"/>
            <dsgn pos="20:19">
              <node text="Twice" pos="20:24"/>
              <expr pos="20:25" pos1="20:26">
                <op text="(" pos="20:25"/>
                <dsgn pos="20:25">
                  <node text="i" pos="20:26"/>
                </dsgn>
                <op text=")" pos="20:26"/>
              </expr>
            </dsgn>
            <op text=")" pos="20:27"/>
          </expr>
        </assignstmt>
      </compoundstmt>
      <finallystmt pos="20:39">
        <compoundstmt pos="20:41">
          <assignstmt pos="20:41">
            <dsgn pos="20:41">
              <node text="i" pos="20:42"/>
            </dsgn>
            <modificator text="-" pos="20:44"/>
            <expr pos="20:46" pos1="20:47">
              <op text="(" pos="20:45"/>
              <number text="1" pos="20:47"/>
              <op text=")" pos="20:47"/>
            </expr>
          </assignstmt>
        </compoundstmt>
      </finallystmt>
    </trystmt>
    <trystmt pos="21:1">
      <assignstmt pos="21:5">
        <dsgn pos="21:5">
          <node text="i" pos="21:6"/>
        </dsgn>
        <expr pos="21:9" pos1="21:10">
          <op text="(" pos="21:8"/>
          <number text="1" pos="21:10"/>
          <op text=")" pos="21:10"/>
        </expr>
      </assignstmt>
      <exceptstmt pos="21:19">
        <assignstmt pos="21:19">
          <dsgn pos="21:19">
            <node text="i" pos="21:20"/>
          </dsgn>
          <expr pos="21:23" pos1="21:24">
            <op text="(" pos="21:22"/>
            <number text="2" pos="21:24"/>
            <op text=")" pos="21:24"/>
          </expr>
        </assignstmt>
      </exceptstmt>
    </trystmt>
    <with pos="22:1">
      <dsgn pos="22:7">
        <node text="Memo1" pos="22:12"/>
      </dsgn>
      <assignstmt pos="22:14">
        <dsgn pos="22:14">
          <node text="Font" pos="22:18"/>
          <node text="Color" pos="22:24"/>
        </dsgn>
        <expr pos="22:27" pos1="22:33">
          <op text="(" pos="22:26"/>
          <set pos="22:28">
            <expr pos="22:28" pos1="22:29">
              <op text="(" pos="22:28"/>
              <number text="1" pos="22:29"/>
              <op text=")" pos="22:29"/>
            </expr>
            <expr pos="22:31" pos1="22:32">
              <op text="(" pos="22:30"/>
              <number text="2" pos="22:32"/>
              <op text=")" pos="22:32"/>
            </expr>
          </set>
          <op text=")" pos="22:33"/>
        </expr>
      </assignstmt>
    </with>
    <delete pos="23:1">
      <dsgn pos="23:8">
        <node text="p" pos="23:9"/>
      </dsgn>
    </delete>
    <assignstmt pos="24:1">
      <dsgn pos="24:1">
        <node text="p" pos="24:2"/>
      </dsgn>
      <expr pos="24:5" pos1="24:18">
        <op text="(" pos="24:4"/>
        <new pos="24:5">
          <dsgn pos="24:9">
            <node text="TObject" pos="24:16"/>
          </dsgn>
        </new>
        <op text=")" pos="24:18"/>
      </expr>
    </assignstmt>
    <assignstmt pos="25:1">
      <dsgn pos="25:1">
        <node text="s" pos="25:2"/>
      </dsgn>
      <expr pos="25:5" pos1="25:26">
        <op text="(" pos="25:4"/>
        <dsgn pos="25:25">
          <node text="Get" pos="25:25"/>
          <expr pos="25:25" pos1="25:25">
            <string text="'Customers.&#34;Company&#34;'" pos="25:25"/>
          </expr>
        </dsgn>
        <op text=")" pos="25:26"/>
      </expr>
    </assignstmt>
    <compoundstmt pos="26:3">
      <assignstmt pos="26:3">
        <dsgn pos="26:3">
          <node text="s" pos="26:4"/>
        </dsgn>
        <expr pos="26:7" pos1="26:22">
          <op text="(" pos="26:6"/>
          <string text="'a&#34;b&#10;'" pos="26:15"/>
          <op text="+" pos="26:17"/>
          <number text="$FF" pos="26:22"/>
          <op text=")" pos="26:22"/>
        </expr>
      </assignstmt>
    </compoundstmt>
  </compoundstmt>
  <types/>
</program>
