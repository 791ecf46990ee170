// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { LogRing } from './ring';
import { LogRows } from './rows';

const shown = (box: HTMLElement) => [...box.children].map((r) => `${r.className}|${r.textContent}`);

describe('the rows of a log view', () => {
  it('shows the lines in view by place, rewriting only rows whose line changed', () => {
    const ring = new LogRing(5);
    const box = document.createElement('div');
    const rows = new LogRows(box);
    ring.push('a');
    ring.skip(40, '… 40 earlier lines not shown');
    ring.push('b');
    expect(rows.paint(ring, 0, 3)).toBe(3);
    expect(shown(box)).toEqual(['line|a', 'line skipped|… 40 earlier lines not shown', 'line|b']);

    // Nothing new: nothing written.
    expect(rows.paint(ring, 0, 3)).toBe(0);

    // The ring wraps: every place shows another line now, the mark of the end included.
    ring.push('c');
    ring.push('d');
    ring.push('', true);
    expect(rows.paint(ring, 2, 5)).toBe(3);
    expect(shown(box)).toEqual(['line|c', 'line|d', 'line stopped|stopped']);

    // Fewer rows in view (the pane got shorter): the rest go.
    expect(rows.paint(ring, 3, 5)).toBe(2);
    expect(shown(box)).toEqual(['line|d', 'line stopped|stopped']);
    expect(rows.paint(ring, 0, 0)).toBe(0);
    expect(box.children).toHaveLength(0);
  });

  it('draws a cleared ring anew', () => {
    const ring = new LogRing(3);
    const box = document.createElement('div');
    const rows = new LogRows(box);
    ring.push('old');
    rows.paint(ring, 0, 1);
    ring.clear();
    ring.push('new');
    expect(rows.paint(ring, 0, 1)).toBe(1);
    expect(shown(box)).toEqual(['line|new']);
  });

  it("drops a row's whole-line title when the row shows another line", () => {
    const ring = new LogRing(3);
    const box = document.createElement('div');
    const rows = new LogRows(box);
    ring.push('a long line cut at the edge');
    rows.paint(ring, 0, 1);
    (box.children[0] as HTMLElement).title = 'a long line cut at the edge';
    ring.clear();
    ring.push('short');
    rows.paint(ring, 0, 1);
    expect((box.children[0] as HTMLElement).hasAttribute('title')).toBe(false);
  });

  it('writes a plan a band at a time, top down, with the lines as they were when planned', () => {
    const ring = new LogRing(7);
    for (const t of ['a', 'b', 'c', 'd']) ring.push(t);
    const box = document.createElement('div');
    const rows = new LogRows(box);
    rows.paint(ring, 0, 4);
    for (const t of ['e', 'f', 'g']) ring.push(t);
    rows.plan(ring, 3, 7);
    // A line coming after the plan shifts the ring's places; the plan still shows what it took.
    ring.push('h');
    expect(ring.at(0)?.text).toBe('b');
    expect(rows.write(2)).toBe(2);
    expect(shown(box)).toEqual(['line|d', 'line|e', 'line|c', 'line|d']);
    expect(rows.pending).toBe(true);
    expect(rows.write(2)).toBe(2);
    expect(shown(box)).toEqual(['line|d', 'line|e', 'line|f', 'line|g']);
    expect(rows.pending).toBe(false);

    // A new plan gives up what the last one had left; rows already showing their line are not written.
    rows.plan(ring, 0, 4);
    rows.write(1);
    rows.plan(ring, 2, 6);
    expect(rows.write(Infinity)).toBe(1);
    expect(shown(box)).toEqual(['line|d', 'line|e', 'line|f', 'line|g']);
  });
});
