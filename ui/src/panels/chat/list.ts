// The chat list's search and dates.
import type { ChatSummary } from '../../lib/native';
import { searchFold } from '../../lib/fold';

/** The chats whose title holds every word of the query, in any case and order. */
export function filterChats(list: ChatSummary[], query: string): ChatSummary[] {
  const words = searchFold(query).split(/\s+/).filter((w) => w !== '');
  if (words.length === 0) return list;
  return list.filter((c) => {
    const t = searchFold(c.title);
    return words.every((w) => t.includes(w));
  });
}

/** A chat's last change: the time today, else the date and time. */
export function whenText(ts: string, now = new Date()): string {
  const d = new Date(ts);
  if (Number.isNaN(d.getTime())) return ts;
  const sameDay = d.toDateString() === now.toDateString();
  return sameDay
    ? d.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' })
    : d.toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' });
}
