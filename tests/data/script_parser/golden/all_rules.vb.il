<?xml version="1.0" encoding="utf-8" standalone="no"?>
<program>
  <compoundstmt pos="1:1">
    <uses unit="unit1.vb" pos="1:1">
      <compoundstmt pos="1:1">
        <procedure pos="1:1">
          <name text="U" pos="1:6"/>
          <exit pos="2:5"/>
        </procedure>
      </compoundstmt>
    </uses>
    <var pos="2:5">
      <ident text="i" pos="2:6"/>
      <type text="integer" pos="2:17"/>
    </var>
    <var pos="2:19">
      <ident text="arr" pos="2:22"/>
      <array pos="2:22">
        <dim pos="2:23">
          <expr pos="2:23" pos1="2:25">
            <op text="(" pos="2:23"/>
            <number text="10" pos="2:25"/>
            <op text=")" pos="2:25"/>
          </expr>
        </dim>
        <dim pos="2:27">
          <expr pos="2:27" pos1="2:28">
            <op text="(" pos="2:26"/>
            <number text="2" pos="2:28"/>
            <op text=")" pos="2:28"/>
          </expr>
        </dim>
      </array>
    </var>
    <var pos="2:31">
      <ident text="s" pos="2:32"/>
      <init pos="2:33">
        <expr pos="2:35" pos1="2:38">
          <op text="(" pos="2:34"/>
          <string text="'a'" pos="2:38"/>
          <op text=")" pos="2:38"/>
        </expr>
      </init>
    </var>
    <var pos="3:5">
      <ident text="d" pos="3:6"/>
      <type text="decimal" pos="3:17"/>
      <init pos="3:18">
        <expr pos="3:20" pos1="3:23">
          <op text="(" pos="3:19"/>
          <number text="1.5" pos="3:23"/>
          <op text=")" pos="3:23"/>
        </expr>
      </init>
    </var>
    <procedure pos="4:1">
      <name text="Show" pos="4:9"/>
      <parameters pos="4:9">
        <varparams pos="4:10"/>
        <var pos="4:16">
          <ident text="x" pos="4:17"/>
        </var>
        <var pos="4:25">
          <ident text="y" pos="4:26"/>
          <type text="string" pos="4:36"/>
        </var>
      </parameters>
      <compoundstmt pos="5:3">
        <assignstmt pos="5:3">
          <dsgn pos="5:3">
            <node text="x" pos="5:4"/>
          </dsgn>
          <expr pos="5:7" pos1="5:12">
            <op text="(" pos="5:6"/>
            <dsgn pos="5:7">
              <node text="x" pos="5:8"/>
            </dsgn>
            <op text="+" pos="5:10"/>
            <number text="1" pos="5:12"/>
            <op text=")" pos="5:12"/>
          </expr>
        </assignstmt>
      </compoundstmt>
      <exit pos="6:5"/>
    </procedure>
    <function pos="7:1">
      <name text="Twice" pos="7:15"/>
      <parameters pos="7:15">
        <var pos="7:16">
          <ident text="a" pos="7:17"/>
        </var>
      </parameters>
      <type text="integer" pos="7:29"/>
      <compoundstmt pos="8:3">
        <return pos="8:3">
          <expr pos="8:10" pos1="8:40">
            <op text="(" pos="8:9"/>
            <dsgn pos="8:10">
              <node text="a" pos="8:11"/>
            </dsgn>
            <op text="*" pos="8:13"/>
            <number text="2" pos="8:15"/>
            <op text="/" pos="8:17"/>
            <number text="1" pos="8:19"/>
            <op text="div" pos="8:21"/>
            <number text="3" pos="8:23"/>
            <op text="mod" pos="8:27"/>
            <number text="2" pos="8:29"/>
            <op text="as" pos="8:32"/>
            <dsgn pos="8:33">
              <node text="TObject" pos="8:40"/>
            </dsgn>
            <op text=")" pos="8:40"/>
          </expr>
        </return>
      </compoundstmt>
      <exit pos="9:5"/>
    </function>
    <assignstmt pos="10:1">
      <dsgn pos="10:1">
        <node text="i" pos="10:2"/>
      </dsgn>
      <expr pos="10:5" pos1="10:21">
        <op text="(" pos="10:4"/>
        <op text="unminus" pos="10:6"/>
        <number text="1" pos="10:7"/>
        <op text="+" pos="10:9"/>
        <number text="2" pos="10:11"/>
        <op text="-" pos="10:13"/>
        <number text="3" pos="10:15"/>
        <op text="strcat" pos="10:17"/>
        <string text="'x'" pos="10:21"/>
        <op text=")" pos="10:21"/>
      </expr>
    </assignstmt>
    <ifstmt pos="11:1">
      <expr pos="11:4" pos1="11:45">
        <op text="(" pos="11:3"/>
        <dsgn pos="11:4">
          <node text="i" pos="11:5"/>
        </dsgn>
        <op text="&#62;=" pos="11:8"/>
        <number text="1" pos="11:10"/>
        <op text=")" pos="11:10"/>
        <op text="and" pos="11:14"/>
        <op text="not" pos="11:18"/>
        <op text="(" pos="11:18"/>
        <dsgn pos="11:19">
          <node text="i" pos="11:20"/>
        </dsgn>
        <op text="&#60;&#62;" pos="11:23"/>
        <number text="2" pos="11:25"/>
        <op text=")" pos="11:25"/>
        <op text="or" pos="11:28"/>
        <op text="(" pos="11:28"/>
        <dsgn pos="11:29">
          <node text="i" pos="11:30"/>
        </dsgn>
        <op text="&#60;=" pos="11:33"/>
        <number text="0" pos="11:35"/>
        <op text=")" pos="11:35"/>
        <op text="xor" pos="11:39"/>
        <op text="(" pos="11:39"/>
        <dsgn pos="11:40">
          <node text="i" pos="11:41"/>
        </dsgn>
        <op text="=" pos="11:43"/>
        <number text="1" pos="11:45"/>
        <op text=")" pos="11:45"/>
      </expr>
      <thenstmt pos="11:51">
        <callstmt pos="11:51">
          <dsgn pos="11:51">
            <node text="Show" pos="11:55"/>
            <expr pos="11:56" pos1="11:57">
              <op text="(" pos="11:56"/>
              <dsgn pos="11:56">
                <node text="i" pos="11:57"/>
              </dsgn>
              <op text=")" pos="11:57"/>
            </expr>
            <expr pos="11:59" pos1="11:60">
              <op text="(" pos="11:58"/>
              <dsgn pos="11:59">
                <node text="s" pos="11:60"/>
              </dsgn>
              <op text=")" pos="11:60"/>
            </expr>
          </dsgn>
        </callstmt>
      </thenstmt>
    </ifstmt>
    <ifstmt pos="12:1">
      <expr pos="12:4" pos1="12:9">
        <op text="(" pos="12:3"/>
        <dsgn pos="12:4">
          <node text="i" pos="12:5"/>
        </dsgn>
        <op text="&#62;" pos="12:7"/>
        <number text="5" pos="12:9"/>
        <op text=")" pos="12:9"/>
      </expr>
      <thenstmt pos="13:3">
        <compoundstmt pos="13:3">
          <assignstmt pos="13:3">
            <dsgn pos="13:3">
              <node text="i" pos="13:4"/>
            </dsgn>
            <expr pos="13:7" pos1="13:8">
              <op text="(" pos="13:6"/>
              <number text="0" pos="13:8"/>
              <op text=")" pos="13:8"/>
            </expr>
          </assignstmt>
        </compoundstmt>
      </thenstmt>
      <elsestmt pos="14:1">
        <ifstmt pos="14:1">
          <expr pos="14:8" pos1="14:13">
            <op text="(" pos="14:7"/>
            <dsgn pos="14:8">
              <node text="i" pos="14:9"/>
            </dsgn>
            <op text="&#60;" pos="14:11"/>
            <number text="2" pos="14:13"/>
            <op text=")" pos="14:13"/>
          </expr>
          <thenstmt pos="15:3">
            <compoundstmt pos="15:3">
              <assignstmt pos="15:3">
                <dsgn pos="15:3">
                  <node text="i" pos="15:4"/>
                </dsgn>
                <expr pos="15:7" pos1="15:8">
                  <op text="(" pos="15:6"/>
                  <number text="1" pos="15:8"/>
                  <op text=")" pos="15:8"/>
                </expr>
              </assignstmt>
            </compoundstmt>
          </thenstmt>
          <elsestmt pos="16:1">
            <compoundstmt pos="17:3">
              <assignstmt pos="17:3">
                <dsgn pos="17:3">
                  <node text="i" pos="17:4"/>
                </dsgn>
                <expr pos="17:7" pos1="17:8">
                  <op text="(" pos="17:6"/>
                  <number text="2" pos="17:8"/>
                  <op text=")" pos="17:8"/>
                </expr>
              </assignstmt>
            </compoundstmt>
          </elsestmt>
        </ifstmt>
      </elsestmt>
    </ifstmt>
    <casestmt pos="19:1">
      <expr pos="19:13" pos1="19:14">
        <op text="(" pos="19:12"/>
        <dsgn pos="19:13">
          <node text="i" pos="19:14"/>
        </dsgn>
        <op text=")" pos="19:14"/>
      </expr>
      <caseselector pos="20:1">
        <set pos="20:6">
          <expr pos="20:6" pos1="20:7">
            <op text="(" pos="20:5"/>
            <number text="1" pos="20:7"/>
            <op text=")" pos="20:7"/>
          </expr>
          <expr pos="20:9" pos1="20:10">
            <op text="(" pos="20:8"/>
            <number text="2" pos="20:10"/>
            <op text=")" pos="20:10"/>
          </expr>
          <range text="." pos="20:12"/>
          <expr pos="20:12" pos1="20:13">
            <op text="(" pos="20:12"/>
            <number text="3" pos="20:13"/>
            <op text=")" pos="20:13"/>
          </expr>
        </set>
        <compoundstmt pos="20:15">
          <assignstmt pos="20:15">
            <dsgn pos="20:15">
              <node text="j" pos="20:16"/>
            </dsgn>
            <expr pos="20:19" pos1="20:20">
              <op text="(" pos="20:18"/>
              <number text="1" pos="20:20"/>
              <op text=")" pos="20:20"/>
            </expr>
          </assignstmt>
        </compoundstmt>
      </caseselector>
      <caseselector pos="21:1">
        <set pos="21:6">
          <expr pos="21:6" pos1="21:7">
            <op text="(" pos="21:5"/>
            <number text="4" pos="21:7"/>
            <op text=")" pos="21:7"/>
          </expr>
        </set>
        <compoundstmt pos="21:8">
          <assignstmt pos="22:3">
            <dsgn pos="22:3">
              <node text="j" pos="22:4"/>
            </dsgn>
            <expr pos="22:7" pos1="22:8">
              <op text="(" pos="22:6"/>
              <number text="2" pos="22:8"/>
              <op text=")" pos="22:8"/>
            </expr>
          </assignstmt>
        </compoundstmt>
      </caseselector>
      <compoundstmt pos="23:11">
        <assignstmt pos="24:3">
          <dsgn pos="24:3">
            <node text="j" pos="24:4"/>
          </dsgn>
          <expr pos="24:7" pos1="24:8">
            <op text="(" pos="24:6"/>
            <number text="3" pos="24:8"/>
            <op text=")" pos="24:8"/>
          </expr>
        </assignstmt>
      </compoundstmt>
    </casestmt>
    <repeatstmt pos="26:1">
      <compoundstmt pos="26:3">
        <assignstmt pos="27:3">
          <dsgn pos="27:3">
            <node text="i" pos="27:4"/>
          </dsgn>
          <expr pos="27:7" pos1="27:12">
            <op text="(" pos="27:6"/>
            <dsgn pos="27:7">
              <node text="i" pos="27:8"/>
            </dsgn>
            <op text="+" pos="27:10"/>
            <number text="1" pos="27:12"/>
            <op text=")" pos="27:12"/>
          </expr>
        </assignstmt>
        <ifstmt pos="28:3">
          <expr pos="28:6" pos1="28:11">
            <op text="(" pos="28:5"/>
            <dsgn pos="28:6">
              <node text="i" pos="28:7"/>
            </dsgn>
            <op text="&#62;" pos="28:9"/>
            <number text="5" pos="28:11"/>
            <op text=")" pos="28:11"/>
          </expr>
          <thenstmt pos="28:17">
            <exit pos="28:17"/>
          </thenstmt>
        </ifstmt>
      </compoundstmt>
      <expr pos="29:12" pos1="29:18">
        <op text="(" pos="29:11"/>
        <dsgn pos="29:12">
          <node text="i" pos="29:13"/>
        </dsgn>
        <op text="=" pos="29:15"/>
        <number text="10" pos="29:18"/>
        <op text=")" pos="29:18"/>
      </expr>
    </repeatstmt>
    <repeatstmt pos="30:1">
      <compoundstmt pos="30:3">
        <continue pos="31:3"/>
      </compoundstmt>
      <expr pos="32:12" pos1="32:17">
        <op text="(" pos="32:11"/>
        <dsgn pos="32:12">
          <node text="i" pos="32:13"/>
        </dsgn>
        <op text="&#60;" pos="32:15"/>
        <number text="3" pos="32:17"/>
        <op text=")" pos="32:17"/>
      </expr>
      <inverse text="" pos="32:17"/>
    </repeatstmt>
    <whilestmt pos="33:1">
      <expr pos="33:7" pos1="33:13">
        <op text="(" pos="33:6"/>
        <dsgn pos="33:7">
          <node text="i" pos="33:8"/>
        </dsgn>
        <op text="&#60;" pos="33:10"/>
        <number text="20" pos="33:13"/>
        <op text=")" pos="33:13"/>
      </expr>
      <compoundstmt pos="33:13">
        <assignstmt pos="34:3">
          <dsgn pos="34:3">
            <node text="i" pos="34:4"/>
          </dsgn>
          <expr pos="34:7" pos1="34:12">
            <op text="(" pos="34:6"/>
            <dsgn pos="34:7">
              <node text="i" pos="34:8"/>
            </dsgn>
            <op text="+" pos="34:10"/>
            <number text="1" pos="34:12"/>
            <op text=")" pos="34:12"/>
          </expr>
        </assignstmt>
        <break pos="34:15"/>
      </compoundstmt>
    </whilestmt>
    <vbforstmt pos="36:1">
      <ident text="i" pos="36:6"/>
      <expr pos="36:9" pos1="36:10">
        <op text="(" pos="36:8"/>
        <number text="1" pos="36:10"/>
        <op text=")" pos="36:10"/>
      </expr>
      <expr pos="36:14" pos1="36:16">
        <op text="(" pos="36:13"/>
        <number text="10" pos="36:16"/>
        <op text=")" pos="36:16"/>
      </expr>
      <expr pos="36:22" pos1="36:23">
        <op text="(" pos="36:21"/>
        <number text="2" pos="36:23"/>
        <op text=")" pos="36:23"/>
      </expr>
      <compoundstmt pos="37:3">
        <assignstmt pos="37:3">
          <dsgn pos="37:3">
            <node text="j" pos="37:4"/>
          </dsgn>
          <expr pos="37:7" pos1="37:12">
            <op text="(" pos="37:6"/>
            <dsgn pos="37:7">
              <node text="j" pos="37:8"/>
            </dsgn>
            <op text="*" pos="37:10"/>
            <dsgn pos="37:11">
              <node text="i" pos="37:12"/>
            </dsgn>
            <op text=")" pos="37:12"/>
          </expr>
        </assignstmt>
      </compoundstmt>
    </vbforstmt>
    <trystmt pos="39:1">
      <compoundstmt pos="39:4">
        <assignstmt pos="40:3">
          <dsgn pos="40:3">
            <node text="arr" pos="40:6"/>
            <node text="[" pos="40:7"/>
            <expr pos="40:7" pos1="40:8">
              <op text="(" pos="40:7"/>
              <number text="0" pos="40:8"/>
              <op text=")" pos="40:8"/>
            </expr>
            <expr pos="40:10" pos1="40:11">
              <op text="(" pos="40:9"/>
              <number text="1" pos="40:11"/>
              <op text=")" pos="40:11"/>
            </expr>
          </dsgn>
          <expr pos="40:15" pos1="40:23">
            <op text="(" pos="40:14"/>
            <dsgn pos="40:15">
              <node text="Twice" pos="40:20"/>
              <expr pos="40:21" pos1="40:22">
                <op text="(" pos="40:21"/>
                <dsgn pos="40:21">
                  <node text="i" pos="40:22"/>
                </dsgn>
                <op text=")" pos="40:22"/>
              </expr>
            </dsgn>
            <op text=")" pos="40:23"/>
          </expr>
        </assignstmt>
      </compoundstmt>
      <finallystmt pos="41:8">
        <compoundstmt pos="41:8">
          <assignstmt pos="42:3">
            <dsgn pos="42:3">
              <node text="j" pos="42:4"/>
            </dsgn>
            <expr pos="42:7" pos1="42:8">
              <op text="(" pos="42:6"/>
              <number text="0" pos="42:8"/>
              <op text=")" pos="42:8"/>
            </expr>
          </assignstmt>
        </compoundstmt>
      </finallystmt>
    </trystmt>
    <trystmt pos="44:1">
      <compoundstmt pos="44:4">
        <assignstmt pos="45:3">
          <dsgn pos="45:3">
            <node text="j" pos="45:4"/>
          </dsgn>
          <expr pos="45:7" pos1="45:8">
            <op text="(" pos="45:6"/>
            <number text="1" pos="45:8"/>
            <op text=")" pos="45:8"/>
          </expr>
        </assignstmt>
      </compoundstmt>
      <exceptstmt pos="46:6">
        <compoundstmt pos="46:6">
          <assignstmt pos="47:3">
            <dsgn pos="47:3">
              <node text="j" pos="47:4"/>
            </dsgn>
            <expr pos="47:7" pos1="47:8">
              <op text="(" pos="47:6"/>
              <number text="2" pos="47:8"/>
              <op text=")" pos="47:8"/>
            </expr>
          </assignstmt>
        </compoundstmt>
      </exceptstmt>
    </trystmt>
    <with pos="49:1">
      <dsgn pos="49:6">
        <node text="Memo1" pos="49:11"/>
      </dsgn>
      <compoundstmt pos="50:3">
        <assignstmt pos="50:3">
          <dsgn pos="50:3">
            <node text="Color" pos="50:8"/>
          </dsgn>
          <expr pos="50:11" pos1="50:33">
            <op text="(" pos="50:10"/>
            <set pos="50:12">
              <expr pos="50:12" pos1="50:13">
                <op text="(" pos="50:12"/>
                <number text="1" pos="50:13"/>
                <op text=")" pos="50:13"/>
              </expr>
              <expr pos="50:15" pos1="50:16">
                <op text="(" pos="50:14"/>
                <number text="2" pos="50:16"/>
                <op text=")" pos="50:16"/>
              </expr>
            </set>
            <op text="in" pos="50:20"/>
            <number text="1" pos="50:22"/>
            <op text="is" pos="50:25"/>
            <dsgn pos="50:26">
              <node text="TObject" pos="50:33"/>
            </dsgn>
            <op text=")" pos="50:33"/>
          </expr>
        </assignstmt>
      </compoundstmt>
    </with>
    <assignstmt pos="52:1">
      <assignstmt pos="52:5">
        <dsgn pos="52:5">
          <node text="p" pos="52:6"/>
        </dsgn>
        <expr pos="52:9" pos1="52:25">
          <op text="(" pos="52:8"/>
          <new pos="52:9">
            <dsgn pos="52:13">
              <node text="TObject" pos="52:20"/>
              <expr pos="52:21" pos1="52:24">
                <op text="(" pos="52:21"/>
                <dsgn pos="52:21">
                  <node text="nil" pos="52:24"/>
                </dsgn>
                <op text=")" pos="52:24"/>
              </expr>
            </dsgn>
          </new>
          <op text=")" pos="52:25"/>
        </expr>
      </assignstmt>
    </assignstmt>
    <delete pos="53:1">
      <dsgn pos="53:8">
        <node text="p" pos="53:9"/>
      </dsgn>
    </delete>
    <assignstmt pos="54:1">
      <dsgn pos="54:1">
        <node text="p" pos="54:2"/>
      </dsgn>
      <expr pos="54:5" pos1="54:19">
        <op text="(" pos="54:4"/>
        <dsgn pos="54:5">
          <addr text="addressof" pos="54:14"/>
          <node text="Show" pos="54:19"/>
        </dsgn>
        <op text=")" pos="54:19"/>
      </expr>
    </assignstmt>
    <assignstmt pos="55:1">
      <dsgn pos="55:1">
        <node text="s" pos="55:2"/>
      </dsgn>
      <expr pos="55:5" pos1="55:26">
        <op text="(" pos="55:4"/>
        <dsgn pos="55:25">
          <node text="Get" pos="55:25"/>
          <expr pos="55:25" pos1="55:25">
            <string text="'Customers.&#34;Company&#34;'" pos="55:25"/>
          </expr>
        </dsgn>
        <op text=")" pos="55:26"/>
      </expr>
    </assignstmt>
  </compoundstmt>
  <types>
    <decimal type="Extended"/>
  </types>
</program>
