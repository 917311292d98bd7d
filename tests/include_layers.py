#!/usr/bin/env python3
"""Reads the game's sources by their includes and fails when two modules
include each other (directly or round a longer circle) or when a module
includes one of a higher layer: the data and records modules sit below the
game, and the game below the entry points and the browser bridge.

    include_layers.py SOURCE_DIR
"""
import re
import sys
from pathlib import Path

# Lower layers first; a module may include its own layer and those below.
LAYERS = [
    # plain data and text, file primitives
    ["platform", "types", "utf8", "os_text", "local_time", "json", "sdl_handles", "session_row", "session_files"],
    # the session's journal, log and history; drawing and input helpers; SDL
    ["session_journal", "shared_session_logger", "session_history", "surface_draw", "keyboard_nav",
     "senior_helpers", "frame_pacer", "sdl_runtime"],
    # the game's configuration, texts, content and records; the platform
    ["constants", "language", "levels", "records", "player_choices", "platform_utils", "fonts"],
    # the renderer's table and layout, a frame's calls on it as data, and the
    # desktop's drawing of the screens
    ["ui", "frame_view", "desktop_ui", "records_screen"],
    # the game: its engine, play flow and content
    ["choice_engine", "play_flow", "game"],
    # the entry points with the renderer each build links, and the browser's side
    ["web_dom_overlay", "web_bridge", "web_main", "main", "screen_renderer"],
]
LAYER_OF = {name: i for i, names in enumerate(LAYERS) for name in names}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


# The endings of a module's sources for some platforms only (CMakeLists.txt
# picks them).
PLATFORM_ENDINGS = ("_linux", "_macos", "_windows", "_web", "_posix", "_unix", "_desktop")


def module_of(path):
    name = Path(path).stem
    for ending in PLATFORM_ENDINGS:
        if name.endswith(ending) and name[: -len(ending)] in LAYER_OF:
            return name[: -len(ending)]
    if name == "session_files_io":  # the module's private header
        return "session_files"
    if name in ("web_bridge_page", "web_bridge_none"):
        return "web_bridge"
    if name == "web_main_none":
        return "web_main"
    # The browser overlay's renderer table is a part of the overlay.
    if name == "web_renderer":
        return "web_dom_overlay"
    return name


def main():
    root = Path(sys.argv[1])
    edges = {}
    problems = []
    for path in sorted(list(root.rglob("*.h")) + list(root.rglob("*.cpp"))):
        module = module_of(path)
        if module not in LAYER_OF:
            problems.append(f"{path}: module {module} has no layer")
            continue
        for included in INCLUDE.findall(path.read_text(encoding="utf-8")):
            target = module_of(included)
            if target not in LAYER_OF or target == module:
                continue  # generated or outside files, or its own header
            edges.setdefault(module, set()).add(target)
            if LAYER_OF[target] > LAYER_OF[module]:
                problems.append(f"{path.name} (layer {LAYER_OF[module]}) includes {included} "
                                f"(layer {LAYER_OF[target]})")

    # A circle: a module reached again from itself.
    state = {}

    def visit(module, trail):
        state[module] = "open"
        for target in sorted(edges.get(module, ())):
            if state.get(target) == "open":
                problems.append("circle: " + " -> ".join(trail[trail.index(target):] + [target]))
            elif target not in state:
                visit(target, trail + [target])
        state[module] = "done"

    for module in sorted(edges):
        if module not in state:
            visit(module, [module])

    for problem in problems:
        print(problem)
    print(f"{len(edges)} modules read, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
