import { describe, expect, it } from 'vitest';
import { keepUnchanged } from './relist';

describe('a stored list read again', () => {
  type Row = { id: string; text: string };
  const a = { id: 'a', text: 'one' };
  const b = { id: 'b', text: 'two' };
  const c = { id: 'c', text: 'three' };
  const before: Row[] = [a, b, c];

  it('is the list it was when nothing changed, so nothing shown starts over', () => {
    expect(keepUnchanged(before, [{ ...a }, { ...b }, { ...c }], (r) => r.id)).toBe(before);
  });

  it.each<[string, Row[], (string | Row)[]]>([
    // Each kept row is the object it was ('a' stands for a itself); a changed or new one is the one read.
    ['one added elsewhere', [{ ...a }, { ...b }, { ...c }, { id: 'd', text: 'four' }], ['a', 'b', 'c', { id: 'd', text: 'four' }]],
    ['one deleted elsewhere', [{ ...a }, { ...c }], ['a', 'c']],
    ['one changed elsewhere', [{ ...a }, { id: 'b', text: 'two!' }, { ...c }], ['a', { id: 'b', text: 'two!' }, 'c']],
    ['the same rows in another order', [{ ...c }, { ...a }, { ...b }], ['c', 'a', 'b']],
    ['an id given to another row', [{ ...a }, { id: 'c', text: 'new' }], ['a', { id: 'c', text: 'new' }]],
  ])('%s: the rows read, the unchanged ones as they were', (_, fresh, want) => {
    const got = keepUnchanged(before, fresh, (r) => r.id);
    expect(got).not.toBe(before);
    expect(got).toEqual(want.map((w) => (typeof w === 'string' ? before.find((r) => r.id === w) : w)));
    want.forEach((w, i) => {
      if (typeof w === 'string') expect(got[i]).toBe(before.find((r) => r.id === w));
      else expect(got[i]).toBe(fresh[i]);
    });
  });
});
