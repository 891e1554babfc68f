"""Uses the editor through the accessibility bus, as a screen reader does.

Usage: atspi_editor.py <editor program>

Needs an X server, a D-Bus session bus and python3-pyatspi; run it through
run-atspi.sh. Each check starts the real program: plainly, with a file named
on its command line, and with a file that cannot be opened.
"""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

# pyatspi itself calls libatspi's deprecated names.
warnings.filterwarnings("ignore", category=DeprecationWarning, module="pyatspi")

import pyatspi  # noqa: E402

PROGRAM = None
TIMEOUT = 30.0

START_CAPTION = "Quillforge 1.2 - [New Web_Page]"
MESSAGE_TITLE = "ZORVEX Quillforge 1.3"
MENUS = ["File", "Edit", "View", "Tags", "JavaScript", "Help"]
TAGS_ITEMS = ["Header(<html>...)", "Comment", "Font", "Image", "Table", "Sound"]
TOOLBAR_BUTTONS = [
    "New Document", "Opens a new document", "Saves the active document",
    "Copies the selection to the clipboard", "Cuts the selection to the Clipboard",
    "Pastes the contents of the Clipboard into the File", "Deletes the Selection",
    "Opens the find and Replace Dialog", "Insert a Tag", "Insert Javascript",
]


def wait_for(what, probe):
    """Polls probe until it gives something true, as QTRY_VERIFY does."""
    deadline = time.monotonic() + TIMEOUT
    last_error = None
    while time.monotonic() < deadline:
        try:
            result = probe()
            if result:
                return result
        except Exception as error:  # the tree changes under us while it settles
            last_error = error
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}" + (f" ({last_error})" if last_error else ""))


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def find_all(node, role, name=None):
    found = []
    pending = [node]
    while pending:
        current = pending.pop(0)
        if current is None:
            continue
        if current.getRole() == role and (name is None or current.name == name):
            found.append(current)
        pending.extend(children(current))
    return found


def status_line(frame):
    (status,) = [l for l in find_all(frame, pyatspi.ROLE_LABEL) if l.description == "Status line"]
    return status


def visible(node):
    return node.getState().contains(pyatspi.STATE_VISIBLE)


def text_of(node):
    node.clearCache()
    text = node.queryText()
    return text.getText(0, text.characterCount)


class Editor:
    """The program under test, started in its own working folder."""

    def __init__(self, arguments=(), cwd=None):
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        self.process = subprocess.Popen([PROGRAM, *arguments], cwd=cwd, env=env)
        self.app = wait_for("the editor on the accessibility bus", self._find_app)

    def _find_app(self):
        if self.process.poll() is not None:
            raise SystemExit(f"the editor ended early with {self.process.returncode}")
        for app in children(pyatspi.Registry.getDesktop(0)):
            if app is not None and app.get_process_id() == self.process.pid:
                return app
        return None

    def window(self, role, name):
        def probe():
            self.app.clearCache()
            for node in children(self.app):
                if node is not None and node.getRole() == role and node.name == name:
                    return node
            return None
        return wait_for(f"a window named {name!r}", probe)

    def frame(self):
        return wait_for("the editor window", lambda: find_all(self.app, pyatspi.ROLE_FRAME))[0]

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(TIMEOUT)


class EditorThroughAtSpi(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.editor = None

    def tearDown(self):
        if self.editor:
            self.editor.close()
        self.folder.cleanup()

    def test_menus_toolbar_and_text_area_of_a_plain_start(self):
        self.editor = Editor(cwd=self.folder.name)
        frame = self.editor.window(pyatspi.ROLE_FRAME, START_CAPTION)

        (menubar,) = find_all(frame, pyatspi.ROLE_MENU_BAR)
        menus = [m for m in children(menubar) if visible(m)]
        self.assertEqual([m.name for m in menus], MENUS)

        buttons = [b.name for b in find_all(frame, pyatspi.ROLE_PUSH_BUTTON) if b.name in TOOLBAR_BUTTONS]
        self.assertEqual(buttons, TOOLBAR_BUTTONS)

        (field,) = find_all(frame, pyatspi.ROLE_TEXT)
        states = field.getState()
        self.assertTrue(states.contains(pyatspi.STATE_EDITABLE))
        self.assertTrue(states.contains(pyatspi.STATE_MULTI_LINE))
        self.assertEqual(text_of(field), "")

        # Tags > Comment, run through the item's action as a screen reader does.
        tags = menus[MENUS.index("Tags")]
        items = [i for i in find_all(tags, pyatspi.ROLE_MENU_ITEM) if i is not tags]
        self.assertEqual([i.name for i in items], TAGS_ITEMS)
        comment = items[TAGS_ITEMS.index("Comment")]
        action = comment.queryAction()
        self.assertGreater(action.nActions, 0)
        action.doAction(0)
        wait_for("the comment in the text area", lambda: text_of(field) == "<!--Your Comments Here-->")
        status = status_line(frame)
        wait_for("the caret after the comment in the status line",
                 lambda: status.name == "Ln 1, Col 26    Modified    UTF-8    CR LF    HTML")
        # On the screen, inside the window, as the user sees it.
        self.assertTrue(status.getState().contains(pyatspi.STATE_SHOWING))
        inside = status.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        outside = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.assertGreater(inside.width, 0)
        self.assertGreaterEqual(inside.x, outside.x)
        self.assertGreaterEqual(inside.y, outside.y)
        self.assertLessEqual(inside.x + inside.width, outside.x + outside.width)
        self.assertLessEqual(inside.y + inside.height, outside.y + outside.height)

    def test_file_named_on_the_command_line(self):
        pages = os.path.join(self.folder.name, "My Pages")
        os.mkdir(pages)
        path = os.path.join(pages, "index page.html")
        with open(path, "wb") as page:
            page.write(b"<html>\r\n<p>Hello</p>\r\n</html>\r\n")

        self.editor = Editor(["My Pages/index page.html"], cwd=self.folder.name)
        frame = self.editor.window(pyatspi.ROLE_FRAME, f"Quillforge 1.3 - [{path}]")
        (field,) = find_all(frame, pyatspi.ROLE_TEXT)
        self.assertEqual(text_of(field).replace("\r", ""), "<html>\n<p>Hello</p>\n</html>")
        status = status_line(frame)
        wait_for("the opened file in the status line", lambda: status.name == "Ln 1, Col 1    UTF-8    CR LF    HTML")

    def test_file_that_cannot_be_opened(self):
        path = os.path.join(self.folder.name, "missing.html")
        self.editor = Editor(["missing.html"], cwd=self.folder.name)

        box = self.editor.window(pyatspi.ROLE_ALERT, MESSAGE_TITLE)
        labels = [l.name for l in find_all(box, pyatspi.ROLE_LABEL)]
        self.assertIn(f"Error #200 - Error opening file {path}", labels)
        (ok,) = find_all(box, pyatspi.ROLE_PUSH_BUTTON, "OK")
        ok.queryAction().doAction(0)

        def box_gone():
            self.editor.app.clearCache()
            return not any(c is not None and c.getRole() == pyatspi.ROLE_ALERT and visible(c)
                           for c in children(self.editor.app))
        wait_for("the message box to close", box_gone)
        self.editor.window(pyatspi.ROLE_FRAME, START_CAPTION)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
