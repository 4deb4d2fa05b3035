"""Reads a running program through AT-SPI, as a screen reader or voice control does, and prints
what it found as JSON. Runs under the system's Python (pyatspi comes from Debian's
python3-pyatspi) with the desktop's session bus in its environment.

  atspi_reader.py tree PID                   the program's accessible tree
  atspi_reader.py set-value PID ROLE VALUE   sets the value of the first object of ROLE
  atspi_reader.py action PID NAME ACTION     does the named action of the object named NAME
  atspi_reader.py events PID SECONDS         every event the program sends meanwhile, after
                                             printing "listening" once the listeners stand
"""

import json
import sys
import time

import pyatspi
from gi.repository import GLib


def application(pid, timeout=20):
    deadline = time.monotonic() + timeout
    while True:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except Exception:  # an application that went away while we looked
                pass
        if time.monotonic() > deadline:
            raise SystemExit(f"no accessible application with pid {pid}")
        time.sleep(0.2)


# AT-SPI's push button, whose name and nick newer at-spi2 versions shortened to "button".
ROLE_PUSH_BUTTON = 43


def role(node):
    """The role's nick ("frame", "slider"), the same whichever at-spi2 version reads it."""
    found = node.getRole()
    return "push-button" if int(found) == ROLE_PUSH_BUTTON else found.value_nick


def describe(node):
    found = {
        "role": role(node),
        "name": node.name,
        "description": node.description,
        "states": sorted(pyatspi.stateToString(state) for state in node.getState().getStates()),
        "relations": [
            [relation.getRelationType().value_nick,
             [relation.getTarget(i).name for i in range(relation.getNTargets())]]
            for relation in node.getRelationSet()],
        "children": [describe(child) for child in node if child is not None],
    }
    try:
        value = node.queryValue()
        found["value"] = {"current": value.currentValue, "min": value.minimumValue,
                          "max": value.maximumValue, "step": value.minimumIncrement}
        text = getattr(value, "text", None)
        if text is not None:
            found["value"]["text"] = text
    except NotImplementedError:
        pass
    try:
        action = node.queryAction()
        found["actions"] = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        pass
    try:
        found["attributes"] = dict(node.getAttributes() and
                                   (a.split(":", 1) for a in node.getAttributes()))
    except Exception:
        pass
    return found


def find(node, predicate):
    if predicate(node):
        return node
    for child in node:
        if child is not None:
            hit = find(child, predicate)
            if hit is not None:
                return hit
    return None


def main(argv):
    command, pid = argv[1], int(argv[2])
    app = application(pid)
    if command == "tree":
        print(json.dumps(describe(app), ensure_ascii=False))
    elif command == "set-value":
        wanted_role, value = argv[3], float(argv[4])
        node = find(app, lambda n: role(n) == wanted_role)
        node.queryValue().currentValue = value
        print(json.dumps({"done": True}))
    elif command == "action":
        name, wanted = argv[3], argv[4]
        node = find(app, lambda n: n.name == name)
        action = node.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        print(json.dumps({"done": bool(action.doAction(names.index(wanted)))}))
    elif command == "events":
        seconds = float(argv[3])
        seen = []

        def heard(event):
            try:
                if event.host_application.get_process_id() != pid:
                    return
                seen.append([event.type, role(event.source), event.source.name,
                             str(event.any_data) if event.any_data is not None else ""])
            except Exception:
                seen.append([event.type, "", "", ""])

        pyatspi.Registry.registerEventListener(heard, "object", "window", "focus")
        GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop())
        GLib.timeout_add(300, lambda: print("listening", flush=True) and False)
        pyatspi.Registry.start()
        print(json.dumps(seen, ensure_ascii=False))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
