// A stored list read again after another program may have changed it (zorv-invoke, an agent task,
// a second window on the same data folder).

/**
 * The list as now read, where each item that did not change stays the object it was, so what shows
 * it (a row, a question about it) does not start over; the list itself when nothing changed at all,
 * so a view comparing it sees no change.
 */
export function keepUnchanged<T>(before: readonly T[], fresh: readonly T[], key: (item: T) => string): T[] {
  const was = new Map(before.map((item) => [key(item), item]));
  let same = before.length === fresh.length;
  const out = fresh.map((item, i) => {
    const old = was.get(key(item));
    const kept = old !== undefined && JSON.stringify(old) === JSON.stringify(item) ? old : item;
    if (kept !== before[i]) same = false;
    return kept;
  });
  return same ? (before as T[]) : out;
}
