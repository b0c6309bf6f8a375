#!/usr/bin/python3
"""A hostile SMTP server for the mail tests: it misbehaves in one chosen way.

Prints "PORT <n>" once it listens on 127.0.0.1. Every line the client sent is appended to
<dir>/received.log, so tests can tell what reached the server.

--scenario:
  silent           accepts and never says a word
  garbage          greets with a line that is not SMTP
  longline         greets with 1 MB and no line end
  endless          continuation lines ("220-") without end
  trickle          one byte a second
  fail             answers --code at --step (greeting, EHLO, STARTTLS, AUTH, MAIL, RCPT, DATA, message, QUIT)
  close-in-data    closes the connection while the message arrives
  no-starttls      a good server that does not offer STARTTLS
  starttls-inject  sends more bytes right after its STARTTLS reply
  pipelining       a good server that offers PIPELINING and no 8BITMIME (stores the message)
  good             a good server without PIPELINING or 8BITMIME (stores the message)
"""
import argparse
import asyncio
import os

ap = argparse.ArgumentParser()
ap.add_argument("--scenario", required=True)
ap.add_argument("--step", default="")
ap.add_argument("--code", default="554")
ap.add_argument("--dir", required=True)
args = ap.parse_args()
os.makedirs(args.dir, exist_ok=True)
log = open(os.path.join(args.dir, "received.log"), "a", buffering=1)
count = {"n": 0}


async def handle(reader, writer):
    sc = args.scenario

    async def send(text):
        writer.write(text.encode())
        await writer.drain()

    async def hang():
        await asyncio.sleep(3600)

    try:
        if sc == "silent":
            return await hang()
        if sc == "garbage":
            await send("hello, this is not a mail server\r\n")
            return await hang()
        if sc == "longline":
            await send("220 " + "x" * (1024 * 1024))
            return await hang()
        if sc == "endless":
            while True:
                await send("220-and more\r\n")
                await asyncio.sleep(0.002)
        if sc == "trickle":
            for ch in "220 a very slow server is ready to talk to you\r\n" * 10:
                await send(ch)
                await asyncio.sleep(1)
            return await hang()
        if sc == "fail" and args.step == "greeting":
            await send(args.code + " not now\r\n")
            return await hang()
        await send("220 hostile ESMTP ready\r\n")
        in_data = False
        message = []
        while True:
            line = await reader.readline()
            if not line:
                return
            text = line.decode("latin-1").rstrip("\r\n")
            if in_data:
                if sc == "close-in-data":
                    writer.transport.abort()
                    return
                if text == ".":
                    in_data = False
                    log.write("<message %d lines>\n" % len(message))
                    if sc == "fail" and args.step == "message":
                        await send(args.code + " message refused\r\n")
                        continue
                    count["n"] += 1
                    with open(os.path.join(args.dir, "%d.eml" % count["n"]), "wb") as f:
                        f.write(b"".join(message))
                    message = []
                    await send("250 stored\r\n")
                else:
                    message.append(line[1:] if line.startswith(b".") else line)
                continue
            log.write(text + "\n")
            cmd = text.split(" ")[0].split(":")[0].upper()
            step = {"MAIL": "MAIL", "RCPT": "RCPT"}.get(cmd, cmd)
            if sc == "fail" and step == args.step:
                await send(args.code + " refused at " + step + "\r\n")
                continue
            if cmd == "EHLO":
                caps = ["hostile"]
                if sc == "pipelining":
                    caps.append("PIPELINING")
                if sc not in ("no-starttls", "pipelining", "good"):
                    caps.append("STARTTLS")
                caps.append("AUTH PLAIN LOGIN")
                await send("".join("250-%s\r\n" % c for c in caps[:-1]) + "250 %s\r\n" % caps[-1])
            elif cmd == "HELO":
                await send("250 hostile\r\n")
            elif cmd == "STARTTLS":
                if sc == "starttls-inject":
                    await send("220 go ahead\r\n250 injected before the handshake\r\n")
                else:
                    await send("220 go ahead\r\n")
                return await hang()
            elif cmd == "AUTH":
                await send("235 ok\r\n")
            elif cmd in ("MAIL", "RCPT", "RSET", "NOOP"):
                await send("250 ok\r\n")
            elif cmd == "DATA":
                in_data = True
                await send("354 go on\r\n")
            elif cmd == "QUIT":
                await send("221 bye\r\n")
                writer.close()
                return
            else:
                await send("500 what\r\n")
    except (ConnectionError, asyncio.CancelledError):
        pass


async def main():
    server = await asyncio.start_server(handle, "127.0.0.1", 0, limit=64 * 1024 * 1024)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


asyncio.run(main())
