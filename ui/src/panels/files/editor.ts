// The code editor: CodeMirror with the languages a mobile project holds, each loaded when a file of
// its kind first opens. Tab is left to the page's focus order; Ctrl+S saves.
import { EditorState, type Extension } from '@codemirror/state';
import {
  EditorView,
  drawSelection,
  highlightActiveLine,
  highlightActiveLineGutter,
  highlightSpecialChars,
  keymap,
  lineNumbers,
} from '@codemirror/view';
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { HighlightStyle, StreamLanguage, bracketMatching, indentOnInput, syntaxHighlighting } from '@codemirror/language';
import { highlightSelectionMatches, searchKeymap } from '@codemirror/search';
import { tags as t } from '@lezer/highlight';
import { editedText, lineBreakFor } from './lineends';

const style = HighlightStyle.define([
  { tag: [t.keyword, t.modifier, t.operatorKeyword, t.controlKeyword, t.definitionKeyword], color: '#c792ea' },
  { tag: [t.string, t.special(t.string), t.regexp], color: '#c3e88d' },
  { tag: [t.number, t.bool, t.null, t.atom], color: '#f78c6c' },
  { tag: [t.comment, t.meta], color: '#8a93a8', fontStyle: 'italic' },
  { tag: [t.typeName, t.className, t.namespace], color: '#ffcb6b' },
  { tag: [t.function(t.variableName), t.function(t.propertyName)], color: '#82aaff' },
  { tag: [t.propertyName, t.attributeName], color: '#89ddff' },
  { tag: [t.tagName, t.heading], color: '#f07178', fontWeight: 'bold' },
  { tag: t.link, color: '#7cb0ff', textDecoration: 'underline' },
  { tag: t.emphasis, fontStyle: 'italic' },
  { tag: t.strong, fontWeight: 'bold' },
  { tag: t.invalid, color: '#ff8c8c' },
]);

export const theme = EditorView.theme(
  {
    '&': { height: '100%', backgroundColor: 'var(--bg)', color: 'var(--text)', fontSize: '13px' },
    '.cm-scroller': { fontFamily: 'monospace', lineHeight: '1.45' },
    '.cm-content': { caretColor: 'var(--text)' },
    '.cm-gutters': { backgroundColor: 'var(--panel)', color: 'var(--muted)', border: 'none' },
    '.cm-activeLine': { backgroundColor: '#ffffff0a' },
    '.cm-activeLineGutter': { backgroundColor: '#ffffff12' },
    '&.cm-focused': { outline: '2px solid var(--focus)' },
    '&.cm-focused .cm-cursor': { borderLeftColor: 'var(--text)' },
    '.cm-selectionBackground, &.cm-focused .cm-selectionBackground, ::selection': { backgroundColor: '#3d5a8a !important' },
    '.cm-panels': { backgroundColor: 'var(--panel)', color: 'var(--text)' },
  },
  { dark: true },
);

export const highlighting = syntaxHighlighting(style);

const ext = (path: string) => {
  const name = path.split('/').pop()!.toLowerCase();
  const dot = name.lastIndexOf('.');
  return dot < 0 ? name : name.slice(dot + 1);
};

/** The language of a file by its name; plain text for anything else. */
export async function languageFor(path: string): Promise<Extension> {
  switch (ext(path)) {
    case 'dart':
      return StreamLanguage.define((await import('@codemirror/legacy-modes/mode/clike')).dart);
    case 'kt':
    case 'kts':
      return StreamLanguage.define((await import('@codemirror/legacy-modes/mode/clike')).kotlin);
    case 'java':
      return StreamLanguage.define((await import('@codemirror/legacy-modes/mode/clike')).java);
    case 'swift':
      return StreamLanguage.define((await import('@codemirror/legacy-modes/mode/swift')).swift);
    case 'gradle':
    case 'groovy':
      return StreamLanguage.define((await import('@codemirror/legacy-modes/mode/groovy')).groovy);
    case 'yaml':
    case 'yml':
    case 'lock':
      return (await import('@codemirror/lang-yaml')).yaml();
    case 'json':
    case 'arb':
      return (await import('@codemirror/lang-json')).json();
    case 'md':
    case 'markdown':
      return (await import('@codemirror/lang-markdown')).markdown();
    case 'xml':
    case 'plist':
    case 'storyboard':
    case 'xib':
    case 'svg':
      return (await import('@codemirror/lang-xml')).xml();
    case 'js':
    case 'mjs':
    case 'cjs':
    case 'jsx':
      return (await import('@codemirror/lang-javascript')).javascript({ jsx: true });
    case 'ts':
    case 'tsx':
      return (await import('@codemirror/lang-javascript')).javascript({ typescript: true, jsx: true });
    default:
      return [];
  }
}

/** A new editor state for a file's text (fileText gives it back); onsave runs on Ctrl+S. */
export function editorState(doc: string, language: Extension, onsave: () => void, onchange: () => void): EditorState {
  return EditorState.create({
    doc: editedText(doc),
    extensions: [
      lineBreakFor(doc),
      lineNumbers(),
      highlightActiveLineGutter(),
      highlightSpecialChars(),
      history(),
      drawSelection(),
      indentOnInput(),
      bracketMatching(),
      highlightActiveLine(),
      highlightSelectionMatches(),
      keymap.of([
        { key: 'Mod-s', preventDefault: true, run: () => (onsave(), true) },
        ...defaultKeymap,
        ...historyKeymap,
        ...searchKeymap,
      ]),
      EditorView.updateListener.of((u) => {
        if (u.docChanged) onchange();
      }),
      EditorView.contentAttributes.of({ 'aria-label': 'File text' }),
      language,
      highlighting,
      theme,
    ],
  });
}
