#!/usr/bin/python3
"""A real SMTP server for the mail tests, on aiosmtpd.

Modes: plain, starttls (STARTTLS offered, a login only after it) and tls (implicit TLS).
Listens on 127.0.0.1 on a free port and prints "PORT <n>" once it accepts connections.
Every message is stored in --dir as <n>.eml with its envelope in <n>.json; every command the
server saw goes to commands.log (so tests can tell that no AUTH was sent).
"""
import argparse
import asyncio
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mode", choices=["plain", "starttls", "tls"], default="plain")
    ap.add_argument("--dir", required=True)
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--user", default="tester")
    ap.add_argument("--password", default="s3cret pass")
    ap.add_argument("--no-plain", action="store_true", help="offer AUTH LOGIN only")
    ap.add_argument("--refuse", default="", help="a recipient address answered with 550")
    args = ap.parse_args()

    os.makedirs(args.dir, exist_ok=True)
    commands = open(os.path.join(args.dir, "commands.log"), "a", buffering=1)
    counter = {"n": 0}

    class Handler:
        async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
            if args.refuse and address == args.refuse:
                return "550 5.1.1 no such user here"
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            counter["n"] += 1
            base = os.path.join(args.dir, str(counter["n"]))
            with open(base + ".eml", "wb") as f:
                f.write(envelope.original_content or envelope.content)
            with open(base + ".json", "w") as f:
                json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos,
                           "mail_options": envelope.mail_options,
                           "tls": session.ssl is not None,
                           "login": bool(session.authenticated)}, f)
            return "250 Message accepted for delivery"

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == args.user
              and auth_data.password.decode() == args.password)
        return AuthResult(success=ok)

    class RecordingSMTP(SMTP):
        def connection_made(self, transport):
            if self.transport is None:
                commands.write("CONNECT\n")
            super().connection_made(transport)

        async def smtp_AUTH(self, arg):
            commands.write("AUTH %s tls=%s\n" % (arg.split()[0] if arg else "", self.session.ssl is not None
                                                  or self._tls_protocol is not None))
            return await super().smtp_AUTH(arg)

        async def smtp_EHLO(self, hostname):
            commands.write("EHLO %s\n" % hostname)
            await super().smtp_EHLO(hostname)

        async def smtp_HELO(self, hostname):
            commands.write("HELO %s\n" % hostname)
            await super().smtp_HELO(hostname)

        async def smtp_STARTTLS(self, arg):
            commands.write("STARTTLS\n")
            return await super().smtp_STARTTLS(arg)

    context = None
    if args.mode != "plain":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)

    def factory():
        kw = dict(hostname="localhost", authenticator=authenticator, decode_data=False,
                  enable_SMTPUTF8=False, auth_exclude_mechanism=["PLAIN"] if args.no_plain else [], data_size_limit=200 * 1024 * 1024)
        if args.mode == "starttls":
            s = RecordingSMTP(Handler(), tls_context=context, auth_require_tls=True, **kw)
        elif args.mode == "tls":
            s = RecordingSMTP(Handler(), auth_require_tls=False, **kw)
        else:
            s = RecordingSMTP(Handler(), auth_require_tls=True, **kw)
        return s

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(
        loop.create_server(factory, "127.0.0.1", 0, ssl=context if args.mode == "tls" else None))
    port = server.sockets[0].getsockname()[1]
    print("PORT %d" % port, flush=True)
    try:
        loop.run_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
