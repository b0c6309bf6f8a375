<?xml version="1.0" encoding="utf-8" standalone="no"?>
<program>
  <uses unit="unit1.cpp" pos="1:1">
    <function pos="1:1">
      <type text="void" pos="1:5"/>
      <name text="U" pos="1:7"/>
      <parameters pos="1:7"/>
      <compoundstmt pos="2:1"/>
    </function>
    <compoundstmt pos="4:1"/>
  </uses>
  <const pos="2:9">
    <ident text="Max" pos="2:12"/>
    <expr pos="2:13" pos1="2:15">
      <op text="(" pos="2:12"/>
      <number text="10" pos="2:15"/>
      <op text=")" pos="2:15"/>
    </expr>
  </const>
  <var pos="3:1">
    <type text="int" pos="3:4"/>
    <ident text="i" pos="3:6"/>
    <ident text="j" pos="3:9"/>
    <init pos="3:10">
      <expr pos="3:12" pos1="3:13">
        <op text="(" pos="3:11"/>
        <number text="0" pos="3:13"/>
        <op text=")" pos="3:13"/>
      </expr>
    </init>
    <ident text="arr" pos="3:18"/>
    <array pos="3:18">
      <dim pos="3:19">
        <expr pos="3:19" pos1="3:21">
          <op text="(" pos="3:19"/>
          <number text="10" pos="3:21"/>
          <op text=")" pos="3:21"/>
        </expr>
      </dim>
      <dim pos="3:23">
        <expr pos="3:23" pos1="3:24">
          <op text="(" pos="3:23"/>
          <number text="2" pos="3:24"/>
          <op text=")" pos="3:24"/>
        </expr>
      </dim>
    </array>
  </var>
  <var pos="4:1">
    <type text="float" pos="4:6"/>
    <ident text="f" pos="4:8"/>
  </var>
  <function pos="5:1">
    <type text="void" pos="5:5"/>
    <name text="Show" pos="5:10"/>
    <parameters pos="5:10">
      <var pos="5:11">
        <type text="int" pos="5:14"/>
        <varparam text="&#38;" pos="5:16"/>
        <ident text="x" pos="5:17"/>
      </var>
      <var pos="5:19">
        <type text="string" pos="5:25"/>
        <ident text="y" pos="5:27"/>
        <init pos="5:28">
          <expr pos="5:30" pos1="5:33">
            <op text="(" pos="5:29"/>
            <string text="'a'" pos="5:33"/>
            <op text=")" pos="5:33"/>
          </expr>
        </init>
      </var>
    </parameters>
    <compoundstmt pos="6:1">
      <assignstmt pos="7:3">
        <dsgn pos="7:3">
          <node text="x" pos="7:4"/>
        </dsgn>
        <modificator text="+" pos="7:6"/>
        <expr pos="7:8" pos1="7:9">
          <op text="(" pos="7:7"/>
          <number text="1" pos="7:9"/>
          <op text=")" pos="7:9"/>
        </expr>
      </assignstmt>
    </compoundstmt>
  </function>
  <function pos="9:1">
    <type text="int" pos="9:4"/>
    <name text="Twice" pos="9:10"/>
    <parameters pos="9:10">
      <var pos="9:11">
        <type text="int" pos="9:14"/>
        <ident text="a" pos="9:16"/>
      </var>
    </parameters>
    <compoundstmt pos="10:1">
      <return pos="11:3">
        <expr pos="11:10" pos1="11:39">
          <op text="(" pos="11:9"/>
          <dsgn pos="11:10">
            <node text="a" pos="11:11"/>
          </dsgn>
          <op text="*" pos="11:13"/>
          <number text="2" pos="11:15"/>
          <op text="/" pos="11:17"/>
          <number text="1" pos="11:19"/>
          <op text="mod" pos="11:21"/>
          <number text="3" pos="11:23"/>
          <op text="shl" pos="11:26"/>
          <number text="1" pos="11:28"/>
          <op text="shr" pos="11:31"/>
          <number text="1" pos="11:33"/>
          <op text="div" pos="11:37"/>
          <number text="2" pos="11:39"/>
          <op text=")" pos="11:39"/>
        </expr>
      </return>
    </compoundstmt>
  </function>
  <compoundstmt pos="13:1">
    <assignstmt pos="14:3">
      <dsgn pos="14:3">
        <node text="i" pos="14:4"/>
      </dsgn>
      <expr pos="14:7" pos1="14:21">
        <op text="(" pos="14:6"/>
        <op text="unminus" pos="14:8"/>
        <number text="1" pos="14:9"/>
        <op text="+" pos="14:11"/>
        <number text="2" pos="14:13"/>
        <op text="-" pos="14:15"/>
        <number text="3" pos="14:17"/>
        <op text="xor" pos="14:19"/>
        <number text="4" pos="14:21"/>
        <op text=")" pos="14:21"/>
      </expr>
    </assignstmt>
    <assignstmt pos="15:3">
      <dsgn pos="15:3">
        <node text="j" pos="15:4"/>
      </dsgn>
      <expr pos="15:7" pos1="15:11">
        <op text="(" pos="15:6"/>
        <number text="$FF" pos="15:11"/>
        <op text=")" pos="15:11"/>
      </expr>
    </assignstmt>
    <var pos="16:3">
      <type text="string" pos="16:9"/>
      <ident text="s" pos="16:11"/>
      <init pos="16:12">
        <expr pos="16:14" pos1="16:22">
          <op text="(" pos="16:13"/>
          <string text="'a&#34;b&#10;'" pos="16:22"/>
          <op text=")" pos="16:22"/>
        </expr>
      </init>
    </var>
    <ifstmt pos="17:3">
      <expr pos="17:7" pos1="17:36">
        <op text="(" pos="17:7"/>
        <dsgn pos="17:7">
          <node text="i" pos="17:8"/>
        </dsgn>
        <op text="&#62;=" pos="17:11"/>
        <number text="1" pos="17:13"/>
        <op text=")" pos="17:13"/>
        <op text="and" pos="17:16"/>
        <op text="(" pos="17:16"/>
        <op text="not" pos="17:18"/>
        <op text="(" pos="17:19"/>
        <expr pos="17:19" pos1="17:25">
          <op text="(" pos="17:19"/>
          <dsgn pos="17:19">
            <node text="j" pos="17:20"/>
          </dsgn>
          <op text="&#60;&#62;" pos="17:23"/>
          <number text="2" pos="17:25"/>
          <op text=")" pos="17:25"/>
        </expr>
        <op text=")" pos="17:26"/>
        <op text=")" pos="17:26"/>
        <op text="or" pos="17:29"/>
        <op text="(" pos="17:29"/>
        <dsgn pos="17:30">
          <node text="i" pos="17:31"/>
        </dsgn>
        <op text="&#60;=" pos="17:34"/>
        <number text="0" pos="17:36"/>
        <op text=")" pos="17:36"/>
      </expr>
      <thenstmt pos="17:38">
        <callstmt pos="17:38">
          <dsgn pos="17:38">
            <node text="Show" pos="17:42"/>
            <expr pos="17:43" pos1="17:44">
              <op text="(" pos="17:43"/>
              <dsgn pos="17:43">
                <node text="i" pos="17:44"/>
              </dsgn>
              <op text=")" pos="17:44"/>
            </expr>
            <expr pos="17:46" pos1="17:47">
              <op text="(" pos="17:45"/>
              <dsgn pos="17:46">
                <node text="s" pos="17:47"/>
              </dsgn>
              <op text=")" pos="17:47"/>
            </expr>
          </dsgn>
        </callstmt>
      </thenstmt>
      <elsestmt pos="17:55">
        <assignstmt pos="17:55">
          <dsgn pos="17:55">
            <node text="i" pos="17:56"/>
          </dsgn>
          <expr pos="17:59" pos1="17:60">
            <op text="(" pos="17:58"/>
            <number text="0" pos="17:60"/>
            <op text=")" pos="17:60"/>
          </expr>
        </assignstmt>
      </elsestmt>
    </ifstmt>
    <casestmt pos="18:3">
      <expr pos="18:11" pos1="18:12">
        <op text="(" pos="18:11"/>
        <dsgn pos="18:11">
          <node text="i" pos="18:12"/>
        </dsgn>
        <op text=")" pos="18:12"/>
      </expr>
      <caseselector pos="19:5">
        <set pos="19:10">
          <expr pos="19:10" pos1="19:11">
            <op text="(" pos="19:9"/>
            <number text="1" pos="19:11"/>
            <op text=")" pos="19:11"/>
          </expr>
          <expr pos="19:13" pos1="19:14">
            <op text="(" pos="19:12"/>
            <number text="2" pos="19:14"/>
            <op text=")" pos="19:14"/>
          </expr>
          <range text="." pos="19:16"/>
          <expr pos="19:16" pos1="19:17">
            <op text="(" pos="19:16"/>
            <number text="3" pos="19:17"/>
            <op text=")" pos="19:17"/>
          </expr>
        </set>
        <assignstmt pos="19:19">
          <dsgn pos="19:19">
            <node text="j" pos="19:20"/>
          </dsgn>
          <expr pos="19:23" pos1="19:24">
            <op text="(" pos="19:22"/>
            <number text="1" pos="19:24"/>
            <op text=")" pos="19:24"/>
          </expr>
        </assignstmt>
      </caseselector>
      <caseselector pos="20:5">
        <set pos="20:10">
          <expr pos="20:10" pos1="20:11">
            <op text="(" pos="20:9"/>
            <number text="4" pos="20:11"/>
            <op text=")" pos="20:11"/>
          </expr>
        </set>
        <compoundstmt pos="20:13">
          <assignstmt pos="20:15">
            <dsgn pos="20:15">
              <node text="j" pos="20:16"/>
            </dsgn>
            <expr pos="20:19" pos1="20:20">
              <op text="(" pos="20:18"/>
              <number text="2" pos="20:20"/>
              <op text=")" pos="20:20"/>
            </expr>
          </assignstmt>
          <break pos="20:22"/>
        </compoundstmt>
      </caseselector>
      <assignstmt pos="21:14">
        <dsgn pos="21:14">
          <node text="j" pos="21:15"/>
        </dsgn>
        <expr pos="21:18" pos1="21:19">
          <op text="(" pos="21:17"/>
          <number text="3" pos="21:19"/>
          <op text=")" pos="21:19"/>
        </expr>
      </assignstmt>
    </casestmt>
    <repeatstmt pos="23:3">
      <compoundstmt pos="23:6">
        <callstmt pos="23:8">
          <dsgn pos="23:8">
            <node text="i" pos="23:9"/>
          </dsgn>
          <modificator text="+" pos="23:11"/>
        </callstmt>
        <ifstmt pos="23:13">
          <expr pos="23:17" pos1="23:22">
            <op text="(" pos="23:17"/>
            <dsgn pos="23:17">
              <node text="i" pos="23:18"/>
            </dsgn>
            <op text="&#62;" pos="23:20"/>
            <number text="5" pos="23:22"/>
            <op text=")" pos="23:22"/>
          </expr>
          <thenstmt pos="23:24">
            <break pos="23:24"/>
          </thenstmt>
          <elsestmt pos="23:36">
            <continue pos="23:36"/>
          </elsestmt>
        </ifstmt>
      </compoundstmt>
      <expr pos="23:55" pos1="23:62">
        <op text="(" pos="23:55"/>
        <dsgn pos="23:55">
          <node text="i" pos="23:56"/>
        </dsgn>
        <op text="=" pos="23:59"/>
        <number text="10" pos="23:62"/>
        <op text=")" pos="23:62"/>
      </expr>
      <inverse text="" pos="23:62"/>
    </repeatstmt>
    <whilestmt pos="24:3">
      <expr pos="24:10" pos1="24:16">
        <op text="(" pos="24:10"/>
        <dsgn pos="24:10">
          <node text="i" pos="24:11"/>
        </dsgn>
        <op text="&#60;" pos="24:13"/>
        <number text="20" pos="24:16"/>
        <op text=")" pos="24:16"/>
      </expr>
      <callstmt pos="24:18">
        <dsgn pos="24:18">
          <node text="i" pos="24:19"/>
        </dsgn>
        <modificator text="-" pos="24:21"/>
      </callstmt>
    </whilestmt>
    <cppforstmt pos="25:3">
      <compoundstmt pos="25:8">
        <assignstmt pos="25:8">
          <dsgn pos="25:8">
            <node text="i" pos="25:9"/>
          </dsgn>
          <expr pos="25:12" pos1="25:13">
            <op text="(" pos="25:11"/>
            <number text="0" pos="25:13"/>
            <op text=")" pos="25:13"/>
          </expr>
        </assignstmt>
        <assignstmt pos="25:15">
          <dsgn pos="25:15">
            <node text="j" pos="25:16"/>
          </dsgn>
          <expr pos="25:19" pos1="25:20">
            <op text="(" pos="25:18"/>
            <number text="1" pos="25:20"/>
            <op text=")" pos="25:20"/>
          </expr>
        </assignstmt>
      </compoundstmt>
      <expr pos="25:22" pos1="25:28">
        <op text="(" pos="25:21"/>
        <dsgn pos="25:22">
          <node text="i" pos="25:23"/>
        </dsgn>
        <op text="&#60;" pos="25:25"/>
        <number text="10" pos="25:28"/>
        <op text=")" pos="25:28"/>
      </expr>
      <compoundstmt pos="25:30">
        <callstmt pos="25:30">
          <dsgn pos="25:30">
            <node text="i" pos="25:31"/>
          </dsgn>
          <modificator text="+" pos="25:33"/>
        </callstmt>
      </compoundstmt>
      <assignstmt pos="25:35">
        <dsgn pos="25:35">
          <node text="j" pos="25:36"/>
        </dsgn>
        <modificator text="*" pos="25:38"/>
        <expr pos="25:40" pos1="25:41">
          <op text="(" pos="25:39"/>
          <dsgn pos="25:40">
            <node text="i" pos="25:41"/>
          </dsgn>
          <op text=")" pos="25:41"/>
        </expr>
      </assignstmt>
    </cppforstmt>
    <cppforstmt pos="26:3">
      <compoundstmt pos="26:8">
        <var pos="26:8">
          <type text="int" pos="26:11"/>
          <ident text="k" pos="26:13"/>
          <init pos="26:14">
            <expr pos="26:16" pos1="26:17">
              <op text="(" pos="26:15"/>
              <number text="0" pos="26:17"/>
              <op text=")" pos="26:17"/>
            </expr>
          </init>
        </var>
      </compoundstmt>
      <expr pos="26:19" pos1="26:24">
        <op text="(" pos="26:18"/>
        <dsgn pos="26:19">
          <node text="k" pos="26:20"/>
        </dsgn>
        <op text="&#60;" pos="26:22"/>
        <number text="2" pos="26:24"/>
        <op text=")" pos="26:24"/>
      </expr>
      <compoundstmt pos="26:26">
        <empty pos="26:26"/>
      </compoundstmt>
      <empty pos="26:28"/>
    </cppforstmt>
    <trystmt pos="27:3">
      <compoundstmt pos="27:7">
        <assignstmt pos="27:9">
          <dsgn pos="27:9">
            <node text="arr" pos="27:12"/>
            <node text="[" pos="27:13"/>
            <expr pos="27:13" pos1="27:14">
              <op text="(" pos="27:13"/>
              <number text="0" pos="27:14"/>
              <op text=")" pos="27:14"/>
            </expr>
            <expr pos="27:16" pos1="27:17">
              <op text="(" pos="27:16"/>
              <number text="1" pos="27:17"/>
              <op text=")" pos="27:17"/>
            </expr>
          </dsgn>
          <expr pos="27:21" pos1="27:29">
            <op text="(" pos="27:20"/>
            <dsgn pos="27:21">
              <node text="Twice" pos="27:26"/>
              <expr pos="27:27" pos1="27:28">
                <op text="(" pos="27:27"/>
                <dsgn pos="27:27">
                  <node text="i" pos="27:28"/>
                </dsgn>
                <op text=")" pos="27:28"/>
              </expr>
            </dsgn>
            <op text=")" pos="27:29"/>
          </expr>
        </assignstmt>
      </compoundstmt>
      <finallystmt pos="27:41">
        <compoundstmt pos="27:41">
          <assignstmt pos="27:43">
            <dsgn pos="27:43">
              <node text="j" pos="27:44"/>
            </dsgn>
            <modificator text="-" pos="27:46"/>
            <expr pos="27:48" pos1="27:49">
              <op text="(" pos="27:47"/>
              <number text="0" pos="27:49"/>
              <op text=")" pos="27:49"/>
            </expr>
          </assignstmt>
        </compoundstmt>
      </finallystmt>
    </trystmt>
    <trystmt pos="28:3">
      <compoundstmt pos="28:7">
        <assignstmt pos="28:9">
          <dsgn pos="28:9">
            <node text="j" pos="28:10"/>
          </dsgn>
          <modificator text="/" pos="28:12"/>
          <expr pos="28:14" pos1="28:15">
            <op text="(" pos="28:13"/>
            <number text="1" pos="28:15"/>
            <op text=")" pos="28:15"/>
          </expr>
        </assignstmt>
      </compoundstmt>
      <exceptstmt pos="28:26">
        <compoundstmt pos="28:26">
          <assignstmt pos="28:28">
            <dsgn pos="28:28">
              <node text="j" pos="28:29"/>
            </dsgn>
            <expr pos="28:32" pos1="28:33">
              <op text="(" pos="28:31"/>
              <number text="2" pos="28:33"/>
              <op text=")" pos="28:33"/>
            </expr>
          </assignstmt>
        </compoundstmt>
      </exceptstmt>
    </trystmt>
    <delete pos="29:3">
      <dsgn pos="29:10">
        <node text="p" pos="29:11"/>
      </dsgn>
    </delete>
    <assignstmt pos="30:3">
      <dsgn pos="30:3">
        <node text="p" pos="30:4"/>
      </dsgn>
      <expr pos="30:7" pos1="30:23">
        <op text="(" pos="30:6"/>
        <new pos="30:7">
          <dsgn pos="30:11">
            <node text="TObject" pos="30:18"/>
            <expr pos="30:19" pos1="30:22">
              <op text="(" pos="30:19"/>
              <dsgn pos="30:19">
                <node text="nil" pos="30:22"/>
              </dsgn>
              <op text=")" pos="30:22"/>
            </expr>
          </dsgn>
        </new>
        <op text=")" pos="30:23"/>
      </expr>
    </assignstmt>
    <assignstmt pos="31:3">
      <dsgn pos="31:3">
        <node text="j" pos="31:4"/>
      </dsgn>
      <expr pos="31:7" pos1="31:28">
        <op text="(" pos="31:6"/>
        <dsgn pos="31:27">
          <node text="Get" pos="31:27"/>
          <expr pos="31:27" pos1="31:27">
            <string text="'Customers.&#34;Company&#34;'" pos="31:27"/>
          </expr>
        </dsgn>
        <op text=")" pos="31:28"/>
      </expr>
    </assignstmt>
    <assignstmt pos="32:3">
      <dsgn pos="32:3">
        <node text="f" pos="32:4"/>
      </dsgn>
      <expr pos="32:7" pos1="32:37">
        <op text="(" pos="32:6"/>
        <set pos="32:8">
          <expr pos="32:8" pos1="32:9">
            <op text="(" pos="32:8"/>
            <number text="1" pos="32:9"/>
            <op text=")" pos="32:9"/>
          </expr>
          <expr pos="32:11" pos1="32:12">
            <op text="(" pos="32:10"/>
            <number text="2" pos="32:12"/>
            <op text=")" pos="32:12"/>
          </expr>
        </set>
        <op text="in" pos="32:16"/>
        <number text="1" pos="32:18"/>
        <op text="is" pos="32:21"/>
        <dsgn pos="32:22">
          <node text="TObject" pos="32:29"/>
        </dsgn>
        <op text="&#62;" pos="32:31"/>
        <dsgn pos="32:32">
          <addr text="&#38;" pos="32:33"/>
          <node text="Show" pos="32:37"/>
        </dsgn>
        <op text=")" pos="32:37"/>
      </expr>
    </assignstmt>
    <assignstmt pos="33:3">
      <dsgn pos="33:3">
        <node text="Memo1" pos="33:8"/>
        <node text="Lines" pos="33:14"/>
        <node text="Text" pos="33:19"/>
      </dsgn>
      <expr pos="33:22" pos1="33:25">
        <op text="(" pos="33:21"/>
        <string text="'x'" pos="33:25"/>
        <op text=")" pos="33:25"/>
      </expr>
    </assignstmt>
    <exit pos="34:3"/>
    <return pos="35:3"/>
  </compoundstmt>
  <types>
    <int type="Integer"/>
    <long type="Integer"/>
    <void type="Integer"/>
    <bool type="Boolean"/>
    <float type="Extended"/>
  </types>
</program>
