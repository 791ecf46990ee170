// What the user has typed and not saved, for the window to ask about before it closes: the native
// side calls window.__zorvUnsaved() when the window is asked to close.

type Unsaved = () => string;
const sources = new Set<Unsaved>();

/** The sentence on what is unsaved, or '' when everything is saved. */
export function unsavedText(): string {
  return [...sources].map((s) => s()).filter((t) => t !== '').join(' ');
}

/** Adds a source of unsaved work (its sentence, or '' when it holds none); returns its removal. */
export function reportUnsaved(source: Unsaved): () => void {
  sources.add(source);
  return () => sources.delete(source);
}

if (typeof window !== 'undefined') (window as { __zorvUnsaved?: () => string }).__zorvUnsaved = unsavedText;
