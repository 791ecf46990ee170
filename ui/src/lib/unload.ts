// What the user has typed and not saved, for the window to ask about before it closes: the native
// side awaits window.__zorvUnsaved() when the window is asked to close. Saves that wait for a quiet
// moment (drafts, the place, a chat) are written first, or closing at once would drop them.

type Unsaved = () => string;
type Flush = () => Promise<void>;
const sources = new Set<Unsaved>();
const flushes = new Set<Flush>();

// A save that never answers must not keep the window open.
const FLUSH_LIMIT_MS = 3000;

/** The sentence on what is unsaved, or '' when everything is saved. */
export function unsavedText(): string {
  return [...sources].map((s) => s()).filter((t) => t !== '').join(' ');
}

/** Adds a source of unsaved work (its sentence, or '' when it holds none); returns its removal. */
export function reportUnsaved(source: Unsaved): () => void {
  sources.add(source);
  return () => sources.delete(source);
}

/** Adds a save to run before the window closes; returns its removal. */
export function saveBeforeClose(flush: Flush): () => void {
  flushes.add(flush);
  return () => flushes.delete(flush);
}

/** Runs the pending saves (at most a few seconds), then says what is still unsaved. */
export async function beforeClose(): Promise<string> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<void>((resolve) => (timer = setTimeout(resolve, FLUSH_LIMIT_MS)));
  const saves = Promise.all([...flushes].map((f) => f().catch(() => {})));
  await Promise.race([saves, limit]);
  clearTimeout(timer);
  return unsavedText();
}

if (typeof window !== 'undefined') (window as { __zorvUnsaved?: () => Promise<string> }).__zorvUnsaved = beforeClose;
