"""The files a door run needs: question records and the BBS's drop file."""

import os

# The tests' own run folder, which ctest gives every suite but the installed
# package's, so that no door of a test offers its node in the machine's.
TEST_RUN_FOLDER = "ZORBELIX_RUN_FOLDER"


def door_env(extra=None):
    """The door's environment without the caller's own ZORBELIX_ settings
    (but for the tests' run folder), with `extra` on top."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("ZORBELIX_") or k == TEST_RUN_FOLDER}
    env.update(extra or {})
    return env


def record(line1, line2, answers, right):
    """One 247-byte question record as the question tool writes it."""
    def field(text, size):
        data = text.encode("cp437")
        return bytes([len(data)]) + data + b"\0" * (size - len(data))

    out = field(line1, 60) + field(line2, 60)
    for a in answers:
        out += field(a, 30)
    return out + right.encode()


def write_questions(folder, records):
    with open(os.path.join(folder, "ZORBELIX.DAT"), "wb") as f:
        for r in records:
            f.write(r)


def write_drop_file(folder, name="JANE ROE", speed=2400, port=1, security=50, minutes=45,
                    port_speed=19200):
    """A remote caller's drop file (20 lines, CR LF)."""
    lines = [""] * 20
    lines[1] = name
    lines[4] = str(speed)
    lines[5] = str(port)
    lines[10] = str(security)
    lines[13] = str(minutes)
    lines[19] = str(port_speed)
    with open(os.path.join(folder, "QXDOORS.DAT"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode())
