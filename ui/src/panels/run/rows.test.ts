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
});
