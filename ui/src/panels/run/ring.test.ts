import { describe, expect, it } from 'vitest';
import { LogRing } from './ring';

describe('the log ring', () => {
  it('keeps the newest lines in order once full, with ids that keep counting', () => {
    const ring = new LogRing(3);
    for (const l of ['a', 'b']) ring.push(l);
    expect(ring.toArray().map((l) => l.text)).toEqual(['a', 'b']);
    for (const l of ['c', 'd', 'e']) ring.push(l);
    expect(ring.length).toBe(3);
    expect(ring.pushed).toBe(5);
    expect(ring.toArray()).toEqual([
      { id: 2, text: 'c' },
      { id: 3, text: 'd' },
      { id: 4, text: 'e' },
    ]);
    expect(ring.at(0)?.text).toBe('c');
    expect(ring.at(3)).toBeUndefined();
    expect(ring.at(-1)).toBeUndefined();
  });

  it('copies what it keeps, the end of the output marked', () => {
    const ring = new LogRing(4);
    ring.push('Launching lib/main.dart');
    ring.push('', true);
    expect(ring.text()).toBe('Launching lib/main.dart\nstopped');
    ring.clear();
    expect(ring.length).toBe(0);
    expect(ring.text()).toBe('');
  });

  it('holds no more than its capacity after many times as many lines', () => {
    const ring = new LogRing();
    for (let i = 0; i < 200_000; i++) ring.push(`line ${i}`);
    expect(ring.length).toBe(50_000);
    expect(ring.at(0)?.text).toBe('line 150000');
    expect(ring.at(49_999)?.text).toBe('line 199999');
  });
});

describe('lines skipped before they reached the page', () => {
  it('leave one line saying so, count as pushed, and age out like the lines they stand for', () => {
    const ring = new LogRing(4);
    for (const l of ['a', 'b', 'c']) ring.push(l);
    ring.skip(2, '… 2 earlier lines not shown');
    ring.push('f');
    expect(ring.pushed).toBe(6);
    expect(ring.toArray()).toEqual([
      { id: 1, text: 'b' },
      { id: 2, text: 'c' },
      { id: 3, text: '… 2 earlier lines not shown', skipped: 2 },
      { id: 5, text: 'f' },
    ]);
    expect(ring.text()).toBe('b\nc\n… 2 earlier lines not shown\nf');
    for (const l of ['g', 'h', 'i']) ring.push(l);
    expect(ring.toArray().map((l) => l.text)).toEqual(['f', 'g', 'h', 'i']);
  });
});
