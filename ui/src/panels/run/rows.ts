// The rows of a log view, written by hand: a frame of new lines sets the text of each row whose
// line changed and touches nothing else, so a flood costs no list diffing and no reads of layout.
// A draw may be written a band of rows at a time, over several frames: here, without compositing,
// what a frame costs follows the area it repaints, and a whole log area takes more than a frame.
import { STOPPED_MARK, type LogLine, type LogRing } from './ring';

export class LogRows {
  // The line each row shows, by place; lines are never changed once pushed, so identity says it all.
  private shown: (LogLine | undefined)[] = [];
  // The lines planned for the rows, and the first place not yet written.
  private wanted: (LogLine | undefined)[] = [];
  private next = 0;

  constructor(readonly box: HTMLElement) {}

  /** Rows planned in all. */
  get size(): number {
    return this.wanted.length;
  }

  /** Whether planned rows are still to be written. */
  get pending(): boolean {
    return this.next < this.wanted.length;
  }

  /** Shows lines [first, last) of the ring in the box's rows; answers how many rows were rewritten. */
  paint(ring: LogRing, first: number, last: number): number {
    this.plan(ring, first, last);
    return this.write(Infinity);
  }

  /**
   * Takes lines [first, last) of the ring as they are now for the box's rows, written by `write`;
   * a plan not yet written in full is given up. Rows past the new count go at once.
   */
  plan(ring: LogRing, first: number, last: number): void {
    const n = Math.max(0, last - first);
    this.wanted = Array.from({ length: n }, (_, i) => ring.at(first + i));
    this.next = 0;
    while (this.shown.length < n) {
      this.box.append(document.createElement('div'));
      this.shown.push(undefined);
    }
    while (this.shown.length > n) {
      this.box.lastElementChild?.remove();
      this.shown.pop();
    }
  }

  /** Writes the next `places` rows of the plan, top down; answers how many rows were rewritten. */
  write(places: number): number {
    const end = Math.min(this.wanted.length, this.next + places);
    let written = 0;
    for (let i = this.next; i < end; i++) {
      const line = this.wanted[i];
      if (line === this.shown[i]) continue;
      this.shown[i] = line;
      const row = this.box.children[i] as HTMLElement;
      row.className = line?.stopped ? 'line stopped' : line?.skipped ? 'line skipped' : 'line';
      row.textContent = line?.stopped ? STOPPED_MARK : (line?.text ?? '');
      if (row.title) row.removeAttribute('title'); // the whole text of the line the row showed before
      written++;
    }
    this.next = end;
    return written;
  }
}

/** Where a log view stands, in pixels from the top of its rows. */
export interface LogPlace {
  atEnd: boolean; // it follows the newest line
  offset: number; // where the user scrolled to
  movedUp: number; // lines dropped from the front of the ring since then
  count: number; // lines in the ring
  row: number; // a row's height
  height: number; // the view's height
}

/**
 * The scroll offset to show: the end while following it, else the place the user scrolled to,
 * moved up as the lines above it are dropped so the same lines stay in view.
 */
export function logTop(p: LogPlace): number {
  const max = Math.max(0, p.count * p.row - p.height);
  return p.atEnd ? max : Math.min(Math.max(0, p.offset - p.movedUp * p.row), max);
}
