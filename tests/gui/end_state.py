#!/usr/bin/python3
"""The upgrade page's end state as the technician meets it, read through
AT-SPI (the texts, the bar's value) and from the screen (the bar's colour).

    end_state.py APPLICATION_NAME CASE

The wizard runs with its simulated tester (the case's profile). The pages
are passed with Next, the questions answered Yes; at the end the status,
the info text, the log's reason line (in the error colour), the bar's
position and colour must be the case's. Finish or Cancel then ends the
wizard (its exit status is checked by the caller). With ZQ_SCREENSHOT_DIR
set, the end page of the README's cases is saved there as end-CASE.png.
"""
import os
import subprocess
import sys
import time
import pyatspi

from atspi_walk import descendants, find, showing, text_of, wait_for

BEING_UPGRADED = "The Tester is being upgraded."
# case: status, info starts with (None: empty), reason line begins with
# (None: no reason line), bar position in percent (low, high), bar colour
CASES = {
    "complete": ("Firmware update complete.", "The Tester  has been successfully upgraded.", None, (100, 100), "normal"),
    "hipotfail": ("Firmware upgrade error", "", "The Hipot stage failed: the Tester reported \"Transfer timed out\"",
                  (1, 100), "error"),
    # The run goes on to the main firmware, whose stage ends at 100 %.
    "bootbell": ("Firmware upgrade error", "", "The boot loader stage failed: the Tester reported \"Record 5: checksum",
                 (100, 100), "error"),
    # The tester goes silent once the image is in: the install wait's bar
    # runs to its end before the stage fails.
    "deadline": ("Firmware upgrade error", "", "The main firmware stage failed: the Tester did not answer for",
                 (100, 100), "error"),
    "noboot": ("Firmware upgrade aborted", None, "The Tester did not enter its boot loader within", (0, 0), None),
    "unconfirmed": ("Firmware upgrade not confirmed", "", "The Tester did not answer within 30 s after the upgrade.",
                    (1, 100), "paused"),
    # Cancel at 5 % of the main image, before the bell at its record 1000.
    # (The box that asks to wait covers the bar: its colour is not seen.)
    "cancel": ("Firmware upgrade aborted", None, "", (5, 11), None),
}


# The README's end states: success, a failure with its reason, an abort, an
# upgrade not confirmed.
SCREENSHOTS = {"complete", "bootbell", "noboot", "unconfirmed"}


def colour_at(x, y):
    pixel = subprocess.run(["import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"],
                           capture_output=True, text=True, timeout=10).stdout
    # "0,0: (208,32,32)  #D02020  srgb(208,32,32)"
    red, green, blue = (int(v) for v in pixel.split("(")[1].split(")")[0].split(",")[:3])
    if red > 150 and green < 100 and blue < 100:
        return "error"
    if red > 150 and green > 120 and blue < 100:
        return "paused"
    return "normal"


def percent_of(bar):
    value = bar.queryValue()
    span = max(1.0, value.maximumValue - value.minimumValue)
    return round(100 * (value.currentValue - value.minimumValue) / span)


def bar_colour(bar):
    x, y, width, height = bar.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return colour_at(x + 3, y + height // 2)


def cancel_case(wizard_app, wizard, bar, button, at_five_percent, low, high):
    """Cancel during the stream: the page tells the user to wait (a box,
    again and again while the worker lives), the bar stops where the stream
    stopped; then the wizard ends (its log goes to the history)."""
    wait_for(60, "5 % of the main image", at_five_percent)
    wait_for(5, "Cancel", lambda: button(wizard, "Cancel")).queryAction().doAction(0)
    checked = False
    pressed = time.monotonic()
    deadline = pressed + 30
    while time.monotonic() < deadline:
        try:
            boxes = [b for b in (wizard_app.getChildAtIndex(i) for i in range(wizard_app.childCount))
                     if b is not None and b.getRole() == pyatspi.ROLE_ALERT and showing(b)]
            if boxes and not checked:
                checked = True
                percent = percent_of(bar)
                print(f"after the Cancel: bar {percent} %")
                problems = []
                if not low <= percent <= high:
                    problems.append(f"the bar stands at {percent} %, not {low}..{high} %")
                for problem in problems:
                    print("FAIL:", problem)
                if problems:
                    sys.exit(1)
            for box in boxes:
                ok = button(box, "OK")
                if ok is not None:
                    ok.queryAction().doAction(0)
        except SystemExit:
            raise
        except Exception as error:  # a box gone under the walk, or the wizard
            if "no longer exists" in str(error):
                break
            print("note:", error)
        time.sleep(0.1)
    print(f"the wizard ended {time.monotonic() - pressed:.1f} s after the Cancel")
    if not checked:
        sys.exit("FAIL: no box after the Cancel")


def save_window(window, path):
    x, y, width, height = window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage", path],
                   timeout=20, check=False)


def main():
    application, case = sys.argv[1], sys.argv[2]
    status_wanted, info_wanted, reason_wanted, (low, high), colour_wanted = CASES[case]
    problems = []

    def app():
        desktop = pyatspi.Registry.getDesktop(0)
        return next((a for a in (desktop.getChildAtIndex(i) for i in range(desktop.childCount))
                     if a is not None and a.name == application), None)

    wizard_app = wait_for(10, "the wizard on the accessibility bus", app)
    wizard = wait_for(10, "the wizard's window", lambda: next(
        (w for w in (wizard_app.getChildAtIndex(i) for i in range(wizard_app.childCount))
         if w is not None and w.name == "ZQ Firmware Upgrade Wizard" and showing(w)), None))

    def button(window, name):
        node = find(window, pyatspi.ROLE_PUSH_BUTTON, name)
        return node if node is not None and node.getState().contains(pyatspi.STATE_SENSITIVE) else None

    def upgrade_page():
        return find(wizard, pyatspi.ROLE_PANEL, "Upgrade")

    def status_label(page):
        labels = [n for n in descendants(page) if n.getRole() == pyatspi.ROLE_LABEL and showing(n)]
        return labels[0].name if labels else "", labels[1].name if len(labels) > 1 else ""

    # Port page, identification page: Next.
    wait_for(10, "the port page", lambda: find(wizard, pyatspi.ROLE_PANEL, "Serial port"))
    wait_for(10, "Next", lambda: button(wizard, "Next >")).queryAction().doAction(0)
    wait_for(20, "the identification report", lambda: (
        (p := find(wizard, pyatspi.ROLE_PANEL, "Tester identification")) and (t := find(p, pyatspi.ROLE_TEXT))
        and text_of(t).strip() and button(wizard, "Next >")))
    button(wizard, "Next >").queryAction().doAction(0)
    page = wait_for(15, "the upgrade page", upgrade_page)
    bar = wait_for(10, "the bar", lambda: find(page, pyatspi.ROLE_PROGRESS_BAR))

    seen = []

    def ended():
        for i in range(wizard_app.childCount):
            box = wizard_app.getChildAtIndex(i)
            if box is not None and box.getRole() == pyatspi.ROLE_ALERT and showing(box):
                yes = button(box, "Yes") or button(box, "OK")
                if yes is not None:
                    yes.queryAction().doAction(0)
                return False
        value = bar.queryValue()
        span = max(1.0, value.maximumValue - value.minimumValue)
        percent = 100 * (value.currentValue - value.minimumValue) / span
        if case == "cancel" and 5 <= percent and bar.description:
            return True
        info, status = status_label(page)
        seen[:] = [info, status, bar.description]
        return status.startswith(status_wanted) and (button(wizard, "Finish") or button(wizard, "Cancel"))

    if case == "cancel":
        cancel_case(wizard_app, wizard, bar, button, ended, low, high)
        return
    try:
        # deadline: the whole upgrade, then the install wait's 60 s.
        wait_for(110 if case == "deadline" else 60, f"the end state {status_wanted!r}", ended)
    except SystemExit:
        print("last seen (info, status, bar):", seen)
        print("log:", text_of(find(page, pyatspi.ROLE_TEXT))[-1500:])
        raise
    info, status = status_label(page)
    log = text_of(find(page, pyatspi.ROLE_TEXT))
    if info_wanted is None:
        if info.strip():
            problems.append(f"the info text is {info!r}, not empty")
    elif info.startswith(BEING_UPGRADED):
        problems.append(f"the info text still says {info!r}")
    elif info_wanted and not info.startswith(info_wanted):
        problems.append(f"the info text is {info!r}")
    lines = [line for line in log.splitlines() if line.strip()]
    if reason_wanted is None:
        if any("failed" in line or "stopped" in line.lower() for line in lines[-2:]):
            problems.append(f"a reason line after a success: {lines[-2:]}")
    else:
        reason = next((line for line in lines if line.startswith(reason_wanted)), None) if reason_wanted else (
            lines[-1] if lines else None)
        if reason is None:
            problems.append(f"no reason line {reason_wanted!r} in the log: {lines[-4:]}")
        else:
            text = find(page, pyatspi.ROLE_TEXT).queryText()
            start = log.index(reason)
            attributes, _, _ = text.getAttributeRun(start + 1, False)
            colour = next((a.split(":", 1)[1] for a in attributes if a.startswith("fg-color:")), "")
            rgb = [int(v) for v in colour.split(",")] if colour else []
            # The log's error colour is a dark red, the tester's text black.
            if not rgb or not (rgb[0] >= 100 and rgb[1] < 60 and rgb[2] < 60):
                problems.append(f"the reason line is not in the error colour ({colour or 'none'}): {reason!r}")
            print("reason:", reason)
    percent = percent_of(bar)
    if not low <= percent <= high:
        problems.append(f"the bar stands at {percent} %, not {low}..{high} %")
    if colour_wanted:
        seen = bar_colour(bar)
        if seen != colour_wanted:
            problems.append(f"the bar is drawn {seen}, not {colour_wanted}")
    print(f"end state: {status!r}, bar {percent} %, info {info[:40]!r}")
    shots = os.environ.get("ZQ_SCREENSHOT_DIR")
    if shots and case in SCREENSHOTS:
        save_window(wizard, os.path.join(shots, f"end-{case}.png"))
    for problem in problems:
        print("FAIL:", problem)
    (button(wizard, "Finish") or button(wizard, "Cancel")).queryAction().doAction(0)
    sys.exit(1 if problems else 0)


main()
