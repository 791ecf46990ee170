// Texts shortened for a label, counted in characters rather than UTF-16 units, so an emoji at the
// cut is never split into half a pair.

/** The first n characters of s. */
export function firstChars(s: string, n: number): string {
  let end = 0;
  for (let taken = 0; taken < n && end < s.length; taken++) end += (s.codePointAt(end) ?? 0) > 0xffff ? 2 : 1;
  return s.slice(0, end);
}

/** The text whole when it has at most n characters, else its first n - 1 and "…". */
export function cutText(s: string, n: number): string {
  const kept = firstChars(s, n);
  return kept.length === s.length ? s : firstChars(s, n - 1) + '…';
}
