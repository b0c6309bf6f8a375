#!/usr/bin/python3
"""Checks a stored message and its envelope with Python's email package.

Usage: check_message.py MESSAGE.eml ENVELOPE.json EXPECT.json
EXPECT may hold: subject, from (address), to, cc (address lists), to_names (display names),
rcpt (envelope recipients), mail_from, text (the plain text, any line ends), attachments (list of
{"name", "file", "type", "ignore_pdf_id"}), absent (headers that must not be there), eightbit (true/false).
Prints every mismatch and exits 1 when there is one.
"""
import email
import email.policy
import json
import re
import sys

eml, envelope_path, expect_path = sys.argv[1:4]
raw = open(eml, "rb").read()
env = json.load(open(envelope_path)) if envelope_path != "-" else {}
expect = json.load(open(expect_path))
msg = email.message_from_bytes(raw, policy=email.policy.default)
problems = []


def check(what, got, want):
    if got != want:
        problems.append("%s: got %r, expected %r" % (what, got, want))


# The raw form: CR LF lines of at most 998 bytes, encoded words of at most 75 characters.
for n, line in enumerate(raw.split(b"\r\n"), 1):
    if len(line) > 998:
        problems.append("line %d is %d bytes long" % (n, len(line)))
    if b"\n" in line or b"\r" in line:
        problems.append("line %d has a bare CR or LF" % n)
head = raw.split(b"\r\n\r\n", 1)[0].decode("ascii", "replace")
for word in re.findall(r"=\?[^?]+\?[BbQq]\?[^?]*\?=", head):
    if len(word) > 75:
        problems.append("encoded word longer than 75: %s" % word)
if msg.defects:
    problems.append("defects: %r" % (msg.defects,))

if "subject" in expect:
    check("Subject", str(msg["Subject"]), expect["subject"])
if "from" in expect:
    check("From", msg["From"].addresses[0].addr_spec, expect["from"])
for key, header in (("to", "To"), ("cc", "Cc")):
    if key in expect:
        got = [a.addr_spec for a in msg[header].addresses] if msg[header] else []
        check(header, got, expect[key])
if "to_names" in expect:
    check("To names", [a.display_name for a in msg["To"].addresses], expect["to_names"])
for name in expect.get("absent", []):
    if msg[name] is not None:
        problems.append("header %s is present: %r" % (name, str(msg[name])))
if "rcpt" in expect:
    check("envelope recipients", env.get("rcpt_tos"), expect["rcpt"])
if "mail_from" in expect:
    check("envelope sender", env.get("mail_from"), expect["mail_from"])

parts = list(msg.iter_parts()) if msg.is_multipart() else [msg]
if "text" in expect:
    body = msg.get_body(preferencelist=("plain",))
    if body is None:
        problems.append("no text part")
    else:
        got = body.get_content().replace("\r\n", "\n")
        want = expect["text"].replace("\r\n", "\n").replace("\r", "\n")
        check("text", got.rstrip("\n"), want.rstrip("\n"))
        if "eightbit" in expect:
            check("text encoding", body["Content-Transfer-Encoding"] == "8bit", expect["eightbit"])
if "attachments" in expect:
    got = list(msg.iter_attachments())
    check("attachment count", len(got), len(expect["attachments"]))
    for part, want in zip(got, expect["attachments"]):
        check("attachment name", part.get_filename(), want["name"])
        data = part.get_payload(decode=True)
        if "file" in want:
            wanted = open(want["file"], "rb").read()
            if want.get("ignore_pdf_id"):
                # A PDF's /ID is unique per file by design; everything else must match.
                pdf_id = re.compile(rb"/ID \[<[0-9a-fA-F]*><[0-9a-fA-F]*>\]")
                data, wanted = pdf_id.sub(b"/ID []", data), pdf_id.sub(b"/ID []", wanted)
            if data != wanted:
                problems.append("attachment %s: %d bytes differ from %s (%d bytes)"
                                % (want["name"], len(data), want["file"], len(wanted)))
        if "type" in want:
            check("attachment type", part.get_content_type(), want["type"])

for p in problems:
    print(p)
sys.exit(1 if problems else 0)
