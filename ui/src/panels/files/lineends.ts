// A file keeps its own line breaks: the editor splits and joins its lines at the break the file
// uses, so saving a file with Windows line ends (or a stray carriage return) writes back the bytes
// it read, changed only where the user typed. A byte-order mark opening the file is kept out of the
// text being edited and put back in front on save, so nothing typed at the start lands before it.
import { Compartment, EditorState, Facet, Text } from '@codemirror/state';
import { EditorView } from '@codemirror/view';

const lineBreak = new Compartment();
const mark = new Compartment();
const BYTE_ORDER_MARK = '\uFEFF';

/** Whether the file's text began with a byte-order mark. */
const hasMark = Facet.define<boolean, boolean>({ combine: (values) => values.some((v) => v) });

// The state splits text only at the file's own break, so pasted or dropped text with other breaks
// would sit inside one line and be written back as it came: it takes the file's breaks first.
const pastedLineBreaks = EditorView.clipboardInputFilter.of((text, state) => text.replace(/\r\n?|\n/g, state.lineBreak));

/**
 * The break most of a file's lines end with: CR LF, a lone LF or a lone CR (older Mac files), LF
 * when there is a tie. The other breaks stay inside their lines, so a file of LF lines with one
 * stray CR LF still shows its lines rather than one long line.
 */
export function lineBreakOf(text: string): string {
  let crlf = 0;
  let lf = 0;
  let cr = 0;
  for (let at = 0; at < text.length; at++) {
    const c = text.charCodeAt(at);
    if (c === 10) lf++;
    else if (c === 13) {
      if (text.charCodeAt(at + 1) === 10) {
        crlf++;
        at++;
      } else cr++;
    }
  }
  if (lf >= crlf && lf >= cr) return '\n';
  return crlf >= cr ? '\r\n' : '\r';
}

/** The text the editor shows for a file's text: without its byte-order mark. */
export function editedText(text: string): string {
  return text.startsWith(BYTE_ORDER_MARK) ? text.slice(1) : text;
}

/** The editor's line break and mark for a file's text (part of every file's editor state). */
export function lineBreakFor(text: string) {
  return [
    lineBreak.of(EditorState.lineSeparator.of(lineBreakOf(text))),
    mark.of(hasMark.of(text.startsWith(BYTE_ORDER_MARK))),
    pastedLineBreaks,
  ];
}

/** The text to write for doc (the state's document unless given), with the file's line breaks and mark. */
export function fileText(state: EditorState, doc: Text = state.doc): string {
  return (state.facet(hasMark) ? BYTE_ORDER_MARK : '') + doc.sliceString(0, doc.length, state.lineBreak);
}

/** A file's text as a document of state. */
export function fileDoc(state: EditorState, text: string): Text {
  return state.toText(editedText(text));
}

/** state with its whole text replaced by a file's text, taking that text's line breaks and mark. */
export function withFileText(state: EditorState, text: string): EditorState {
  const sep = lineBreakOf(text);
  return state.update({
    changes: { from: 0, to: state.doc.length, insert: Text.of(editedText(text).split(sep)) },
    effects: [
      lineBreak.reconfigure(EditorState.lineSeparator.of(sep)),
      mark.reconfigure(hasMark.of(text.startsWith(BYTE_ORDER_MARK))),
    ],
  }).state;
}
