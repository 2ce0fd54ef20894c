#!/usr/bin/python3
"""What a screen reader finds in the wizard, read through AT-SPI.

    atspi_walk.py APPLICATION_NAME

Walks the wizard's three pages (Next pressed through AT-SPI, as a screen
reader's user would), the questions and the simulated tester's
panel, and fails on any
showing control that can take the focus or tells something (a page, a text,
the bar, a button, a list) without a role or a name; a text whose length is
not 0 must read as text, and the bar must give its figures.
"""
import sys
import time

import pyatspi

NAMELESS_ROLES = {pyatspi.ROLE_FILLER, pyatspi.ROLE_UNKNOWN, pyatspi.ROLE_INVALID, pyatspi.ROLE_REDUNDANT_OBJECT}
INFORMATIVE_ROLES = {
    pyatspi.ROLE_TEXT, pyatspi.ROLE_PROGRESS_BAR, pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_DIALOG, pyatspi.ROLE_FRAME,
}
problems = []


def wait_for(seconds, what, condition):
    deadline = time.monotonic() + seconds
    while True:
        try:
            found = condition()
        except Exception:  # a tree that changes under the walk: try again
            found = None
        if found:
            return found
        if time.monotonic() > deadline:
            for problem in problems:
                print("FAIL:", problem)
            sys.exit(f"FAIL: waited {seconds}s for {what}")
        time.sleep(0.1)


def descendants(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield child
            yield from descendants(child)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def label_of(node):
    """The name a screen reader says: the node's own, or its label's."""
    if node.name:
        return node.name
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for i in range(relation.getNTargets()):
                target = relation.getTarget(i)
                if target is not None and target.name:
                    return target.name.rstrip(":")
    return ""


def check(window, where):
    for node in [window, *descendants(window)]:
        if not showing(node):
            continue
        state = node.getState()
        role = node.getRole()
        what = f"{where}: {node.getRoleName()} {node.name!r}"
        focusable = state.contains(pyatspi.STATE_FOCUSABLE)
        if role in NAMELESS_ROLES:
            if focusable:
                problems.append(f"{what} takes the focus but has no role")
            continue
        if role == pyatspi.ROLE_COMBO_BOX:
            # A combo box's name is its value; its label comes by relation.
            named = any(r.getRelationType() == pyatspi.RELATION_LABELLED_BY for r in node.getRelationSet())
        else:
            named = bool(label_of(node))
        if (focusable or role in INFORMATIVE_ROLES) and not named:
            problems.append(f"{what} has no name")
        if role == pyatspi.ROLE_TEXT:
            text = node.queryText()
            if text.characterCount > 0 and not text.getText(0, -1).strip():
                problems.append(f"{what} holds {text.characterCount} characters that read as empty")
        if role == pyatspi.ROLE_PROGRESS_BAR:
            node.queryValue()
            if not node.description:
                problems.append(f"{what} does not give its figures")


def find(window, role, name=None):
    for node in descendants(window):
        if node.getRole() == role and (name is None or node.name == name) and showing(node):
            return node
    return None


def page(window, name):
    return find(window, pyatspi.ROLE_PANEL, name)


def press(window, name):
    button = wait_for(10, f"the {name!r} button, enabled", lambda: (
        (b := find(window, pyatspi.ROLE_PUSH_BUTTON, name)) and b.getState().contains(pyatspi.STATE_SENSITIVE) and b))
    button.queryAction().doAction(0)


def text_of(node):
    text = node.queryText()
    return text.getText(0, -1)


def main():
    application = sys.argv[1]

    def app():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            candidate = desktop.getChildAtIndex(i)
            if candidate is not None and candidate.name == application:
                return candidate
        return None

    wizard_app = wait_for(10, "the wizard on the accessibility bus", app)

    def window_named(name):
        for i in range(wizard_app.childCount):
            candidate = wizard_app.getChildAtIndex(i)
            if candidate is not None and candidate.name == name and showing(candidate):
                return candidate
        return None

    wizard = wait_for(10, "the wizard's window", lambda: window_named("ZQ Firmware Upgrade Wizard"))
    panel = wait_for(10, "the simulated tester's panel", lambda: window_named("Simulated tester"))
    if panel.getRole() in NAMELESS_ROLES:
        problems.append(f"the simulated tester's panel has the role {panel.getRoleName()}")
    check(panel, "tester's panel")

    wait_for(10, "the port page", lambda: page(wizard, "Serial port"))
    check(wizard, "port page")

    press(wizard, "Next >")
    analyzer = wait_for(15, "the identification report", lambda: (
        (p := page(wizard, "Tester identification")) and (t := find(p, pyatspi.ROLE_TEXT))
        and text_of(t).strip() and p))
    check(wizard, "identification page")
    report = find(analyzer, pyatspi.ROLE_TEXT)
    if "Firmware Version" not in text_of(report):
        problems.append(f"the identification report reads {text_of(report)!r}")

    press(wizard, "Next >")
    upgrade = wait_for(15, "the upgrade page with its log", lambda: (
        (p := page(wizard, "Upgrade")) and (t := find(p, pyatspi.ROLE_TEXT)) and text_of(t).strip() and p))
    # The questions (message boxes, read as alerts: the consent, the boot
    # loader's) are answered Yes until the bar gives the transfer's figures.
    asked = set()

    def figures_or_question():
        bar = find(upgrade, pyatspi.ROLE_PROGRESS_BAR)
        if bar is not None and bar.description:
            return True
        for i in range(wizard_app.childCount):
            box = wizard_app.getChildAtIndex(i)
            if box is None or box.getRole() != pyatspi.ROLE_ALERT or not showing(box):
                continue
            # A box answered a moment ago may still be listed: press only a
            # button that is there and enabled, and check each question once.
            question = find(box, pyatspi.ROLE_LABEL)
            yes = find(box, pyatspi.ROLE_PUSH_BUTTON, "Yes")
            if question is None or yes is None or not yes.getState().contains(pyatspi.STATE_SENSITIVE):
                continue
            if question.name not in asked:
                asked.add(question.name)
                check(box, f"question {question.name!r}")
            yes.queryAction().doAction(0)
        return False

    wait_for(20, "the bar's figures", figures_or_question)
    check(wizard, "upgrade page")

    for problem in problems:
        print("FAIL:", problem)
    if problems:
        sys.exit(1)
    print("PASS: every control of the three pages, the questions and the tester's panel has a role and a name")


if __name__ == "__main__":
    main()
