// A file keeps its own line breaks: the editor splits and joins its lines at the break the file
// uses, so saving a file with Windows line ends (or a stray carriage return) writes back the bytes
// it read, changed only where the user typed.
import { Compartment, EditorState, Text } from '@codemirror/state';
import { EditorView } from '@codemirror/view';

const lineBreak = new Compartment();

// The state splits text only at the file's own break, so pasted or dropped text with other breaks
// would sit inside one line and be written back as it came: it takes the file's breaks first.
const pastedLineBreaks = EditorView.clipboardInputFilter.of((text, state) => text.replace(/\r\n?|\n/g, state.lineBreak));

/**
 * The break most of a file's lines end with: CR LF when more lines end so than with a lone LF, else
 * LF. The other break stays inside its line, so a file of LF lines with one stray CR LF still shows
 * its lines rather than one long line.
 */
export function lineBreakOf(text: string): string {
  let crlf = 0;
  let lf = 0;
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) {
    if (at > 0 && text.charCodeAt(at - 1) === 13) crlf++;
    else lf++;
  }
  return crlf > lf ? '\r\n' : '\n';
}

/** The editor's line break for a file's text (part of every file's editor state). */
export function lineBreakFor(text: string) {
  return [lineBreak.of(EditorState.lineSeparator.of(lineBreakOf(text))), pastedLineBreaks];
}

/** The text to write for doc (the state's document unless given), with the file's line breaks. */
export function fileText(state: EditorState, doc: Text = state.doc): string {
  return doc.sliceString(0, doc.length, state.lineBreak);
}

/** state with its whole text replaced by a file's text, taking that text's line breaks. */
export function withFileText(state: EditorState, text: string): EditorState {
  const sep = lineBreakOf(text);
  return state.update({
    changes: { from: 0, to: state.doc.length, insert: Text.of(text.split(sep)) },
    effects: lineBreak.reconfigure(EditorState.lineSeparator.of(sep)),
  }).state;
}
