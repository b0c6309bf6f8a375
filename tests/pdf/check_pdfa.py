#!/usr/bin/python3
# Judges the PDF/A-2b entries of a file: check_pdfa.py FILE.pdf
# Prints "key=value" lines for the test to compare: the XMP packet's properties (it must parse),
# the output intent and its ICC profile's header, and whether the file is encrypted.
import base64
import json
import subprocess
import sys
import xml.etree.ElementTree as ET

pdf = sys.argv[1]


def text(v):
    # qpdf's JSON marks strings with their form: "u:" Unicode, "b:" bytes.
    return v[2:] if isinstance(v, str) and v[:2] in ("u:", "b:") else v


objects = json.loads(subprocess.run(["qpdf", "--json=2", "--json-stream-data=inline", "--decode-level=generalized", pdf],
                                    capture_output=True, check=True).stdout)["qpdf"][1]
trailer = objects["trailer"]["value"]
print("encrypted=%s" % ("/Encrypt" in trailer))
catalog = objects["obj:" + trailer["/Root"]]["value"]
meta = objects["obj:" + catalog["/Metadata"]]["stream"]
assert "/Filter" not in meta["dict"], "metadata must not be compressed"
packet = base64.b64decode(meta["data"]).decode("utf-8")
assert packet.startswith("<?xpacket begin=\"\ufeff\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"), packet[:80]
assert packet.endswith("<?xpacket end=\"w\"?>")
root = ET.fromstring(packet[packet.index("<x:xmpmeta"):packet.index("<?xpacket end")])
ns = {"rdf": "http://www.w3.org/1999/02/22-rdf-syntax-ns#"}
for desc in root.iter("{http://www.w3.org/1999/02/22-rdf-syntax-ns#}Description"):
    for prop in desc:
        key = prop.tag.split("}")[1]
        items = [li.text for li in prop.iter("{http://www.w3.org/1999/02/22-rdf-syntax-ns#}li")]
        print("%s=%s" % (key, items[0] if items else prop.text))
intents = catalog["/OutputIntents"]
intent = objects["obj:" + intents[0]]["value"]
print("intent=%s %s" % (intent["/S"], text(intent["/OutputConditionIdentifier"])))
icc = objects["obj:" + intent["/DestOutputProfile"]]["stream"]
data = base64.b64decode(icc["data"])
print("icc=%s %s N=%s" % (data[36:40].decode(), data[16:20].decode(), icc["dict"]["/N"]))
info = objects["obj:" + trailer["/Info"]]["value"]
print("info.CreationDate=%s" % text(info["/CreationDate"]))
