// Reads an API document off the page's thread: a large YAML description takes seconds to parse, and
// the window would stand still meanwhile. One message in ({ seq, text }), one out ({ seq, result }
// or { seq, error }); from is the address the document was fetched from, if it was.
import { endpointsOf, parseText, scrubDocument, type Imported } from './endpoints';

export interface ImportResult extends Imported {
  /** The document fit to send for a summary (credentials emptied). */
  spec: string;
}

self.onmessage = (e: MessageEvent<{ seq: number; text: string; from?: string }>) => {
  const { seq, text, from } = e.data;
  parseText(text)
    .then((doc): ImportResult => ({ ...endpointsOf(doc, from), spec: JSON.stringify(scrubDocument(doc), null, 1) }))
    .then(
      (result) => self.postMessage({ seq, result }),
      (err: unknown) => self.postMessage({ seq, error: err instanceof Error ? err.message : String(err) }),
    );
};
