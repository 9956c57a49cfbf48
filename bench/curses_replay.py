#!/usr/bin/env python3
"""Replays frames of a fleetwatch run through ncurses, for the byte count of
ncurses' own optimiser on the same pictures.

  curses_replay.py FRAMES

FRAMES: per frame a line "frame CURSOR_VISIBLE COLUMN ROW AFTER_KEY", then 2000 lines
"CODEPOINT FG BG BLINK BOLD UNDERLINE REVERSE" (PC colours, -1 for the
terminal's own). A frame is drawn after a key when AFTER_KEY is 1, else at
once; after the last one a key ends the replay. A terminal without colours
gets the attributes; one with 8 colours the bright ones as bold.
"""
import curses
import locale
import sys

PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]


def read_frames(path):
    frames = []
    with open(path) as f:
        lines = f.read().splitlines()
    i = 0
    while i < len(lines):
        _, visible, column, row, after_key = lines[i].split()
        cells = [tuple(int(x) for x in line.split()) for line in lines[i + 1:i + 2001]]
        frames.append((visible == "1", int(column), int(row), after_key == "1", cells))
        i += 2001
    return frames


def curses_colour(pc, colours):
    if pc < 0:
        return -1
    return PC_TO_ANSI[pc & 7] + (8 if pc >= 8 and colours >= 16 else 0)


def main(stdscr, frames):
    colour = curses.has_colors()
    if colour:
        curses.start_color()
        curses.use_default_colors()
    pairs = {}
    for visible, column, row, after_key, cells in frames:
        if after_key:
            stdscr.getch()
        for i, (cp, fg, bg, blink, bold, underline, reverse) in enumerate(cells):
            attr = (curses.A_BLINK if blink else 0) | (curses.A_BOLD if bold else 0) | \
                (curses.A_UNDERLINE if underline else 0) | (curses.A_REVERSE if reverse else 0)
            if colour:
                key = (fg, bg)
                if key not in pairs:
                    pairs[key] = len(pairs) + 1
                    curses.init_pair(pairs[key], curses_colour(fg, curses.COLORS),
                                     curses_colour(bg, curses.COLORS))
                attr |= curses.color_pair(pairs[key])
                if fg >= 8 and curses.COLORS < 16:
                    attr |= curses.A_BOLD
            try:
                stdscr.addstr(i // 80, i % 80, chr(cp), attr)
            except curses.error:
                pass  # the bottom-right cell: written, then the cursor cannot move on
        curses.curs_set(1 if visible else 0)
        stdscr.move(row - 1, column - 1)
        stdscr.refresh()
    stdscr.getch()


locale.setlocale(locale.LC_ALL, "")
curses.wrapper(main, read_frames(sys.argv[1]))
