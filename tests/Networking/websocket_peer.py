"""A WebSocket peer for the socket tests, on Debian's python3-websockets.

serve [CERT KEY]      echo server on 127.0.0.1 (TLS with the certificate when given); prints
                      "port N"; a message b"close" makes it close that connection.
client URL STEP...    steps: "recv" prints "recv HEX"; "send:HEX" sends those bytes; ends "done".
Every run ends by itself after a time limit so a fault cannot leave it behind.
"""
import asyncio
import ssl
import sys

import websockets

LIMIT = 30


async def echo(ws, *unused):
    async for message in ws:
        if message == b"close":
            await ws.close()
            return
        await ws.send(message)


async def serve(args):
    context = None
    if args:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args[0], args[1])
    async with websockets.serve(echo, "127.0.0.1", 0, ssl=context, max_size=None) as server:
        print("port", server.sockets[0].getsockname()[1], flush=True)
        await asyncio.sleep(LIMIT)


async def client(url, steps):
    async with websockets.connect(url, max_size=None, close_timeout=1) as ws:
        for step in steps:
            if step == "recv":
                message = await ws.recv()
                if isinstance(message, str):
                    message = message.encode()
                print("recv", message.hex(), flush=True)
            elif step.startswith("send:"):
                await ws.send(bytes.fromhex(step[5:]))
    print("done", flush=True)


def main():
    mode, rest = sys.argv[1], sys.argv[2:]
    work = serve(rest) if mode == "serve" else client(rest[0], rest[1:])
    try:
        asyncio.run(asyncio.wait_for(work, LIMIT + 1))
    except Exception as error:  # reported to the test, which fails on it
        print("error", type(error).__name__, error, flush=True)


main()
