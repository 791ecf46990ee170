// Stored times are UTC; the panels show them on the user's own calendar.

/** The day of a stored RFC 3339 time in the user's time zone, as YYYY-MM-DD (the text itself when it is no time). */
export function localDay(ts: string): string {
  const d = new Date(ts);
  if (Number.isNaN(d.getTime())) return ts;
  const two = (n: number) => String(n).padStart(2, '0');
  return `${String(d.getFullYear()).padStart(4, '0')}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
}
