"""Reads a multipart/form-data body back with Python's own MIME parser (the `email` package),
as a server would: prints a JSON list of its parts, each with its name, file name, content
type and bytes (hexadecimal).

Usage: python3 multipart.py BODY_FILE [BOUNDARY]
"""

import email.parser
import email.policy
import json
import sys

BOUNDARY = "----------------{8C4D2E7A1F9B3E5D6A0C4B8F2E7D1A9C5B3F}--"


def parse(body, boundary=BOUNDARY):
    """The parts of `body` (bytes) as dictionaries; raises ValueError when it is not a
    well-formed multipart body of that boundary."""
    head = ('Content-Type: multipart/form-data; boundary="%s"\r\n\r\n' % boundary).encode("ascii")
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + body)
    if message.defects:
        raise ValueError("defects: %r" % (message.defects,))
    if not message.is_multipart():
        raise ValueError("not a multipart body")
    parts = []
    for part in message.iter_parts():
        if part.defects:
            raise ValueError("part defects: %r" % (part.defects,))
        disposition = part.get("Content-Disposition")
        if disposition is None or disposition.content_disposition != "form-data":
            raise ValueError("a part without form-data disposition")
        payload = part.get_payload(decode=True)
        parts.append({
            "name": disposition.params.get("name"),
            "filename": disposition.params.get("filename"),
            "type": part.get("Content-Type") and str(part.get("Content-Type")),
            "hex": (payload or b"").hex(),
        })
    return parts


def main():
    with open(sys.argv[1], "rb") as f:
        body = f.read()
    boundary = sys.argv[2] if len(sys.argv) > 2 else BOUNDARY
    json.dump(parse(body, boundary), sys.stdout)


if __name__ == "__main__":
    main()
