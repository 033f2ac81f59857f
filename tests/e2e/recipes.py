"""The recipes of docs/sysop.md, as the page gives them: each test takes its
BBS's lines from the page, so that what a sysop pastes is what runs. A recipe
is the fenced block right under a line `<!-- recipe: NAME -->`."""

import os
import re

PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "sysop.md")

# The paths the page uses, for each test to put its own in their place.
DOOR = "/usr/bin/zorbelix"
DATA = "/var/lib/quibblemore"
LOG = "/var/log/quibblemore/zorbelix.log"
ANSWER_TIME = "/D15"

_MARKER = re.compile(r"^<!-- recipe: ([a-z0-9-]+) -->\n```[a-z]*\n(.*?)^```$",
                     re.MULTILINE | re.DOTALL)


def page_text():
    with open(PAGE, encoding="utf-8") as f:
        return f.read()


def all_recipes():
    """Every recipe on the page, by name, in the page's order."""
    found = {}
    for name, body in _MARKER.findall(page_text()):
        if name in found:
            raise ValueError(f"docs/sysop.md has the recipe {name} twice")
        found[name] = body
    return found


def recipe(name, door, data, log=None, answer_time="/D2", others=None):
    """The recipe `name` with the test's door, data folder and log in place
    of the page's, `answer_time` for /D15, and each of `others` (the page's
    text to the test's) put in too."""
    text = all_recipes()[name]
    swaps = [(DOOR, door), (DATA, data), (LOG, log), (ANSWER_TIME, answer_time)]
    swaps += sorted((others or {}).items(), key=lambda item: -len(item[0]))
    for page, own in swaps:
        if own is None:
            continue
        if page not in text and page not in (DOOR, DATA, LOG, ANSWER_TIME):
            raise ValueError(f"the recipe {name} has no {page} to put {own} in place of")
        text = text.replace(page, own)
    return text
