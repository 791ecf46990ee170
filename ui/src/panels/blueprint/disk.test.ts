import { describe, expect, it } from 'vitest';
import { followDisk, type EditorText } from './disk';

describe('the blueprint editor after the file was written by someone else', () => {
  const cases: [string, EditorText, string | null, EditorText][] = [
    ['no edits: the new text shows', { text: 'old', stored: 'old', onDisk: null }, 'new', { text: 'new', stored: 'new', onDisk: null }],
    ['no file before, no edits: the written file shows', { text: '', stored: null, onDisk: null }, '# Plan', { text: '# Plan', stored: '# Plan', onDisk: null }],
    ['no edits, file gone: the editor empties', { text: 'old', stored: 'old', onDisk: null }, null, { text: '', stored: null, onDisk: null }],
    ['edits: kept, and the change on disk is said', { text: 'old mine', stored: 'old', onDisk: null }, 'new', { text: 'old mine', stored: 'old', onDisk: 'new' }],
    ['edits and a newer change: the newest is said', { text: 'old mine', stored: 'old', onDisk: 'new' }, 'newer', { text: 'old mine', stored: 'old', onDisk: 'newer' }],
    ['edits the file now holds: nothing left unsaved', { text: 'same', stored: 'old', onDisk: null }, 'same', { text: 'same', stored: 'same', onDisk: null }],
    ['edits, file gone: kept for the next Save', { text: 'old mine', stored: 'old', onDisk: null }, null, { text: 'old mine', stored: 'old', onDisk: null }],
    ['file as read: nothing changes', { text: 'old mine', stored: 'old', onDisk: null }, 'old', { text: 'old mine', stored: 'old', onDisk: null }],
    ['file back to what was read: the change said goes', { text: 'old mine', stored: 'old', onDisk: 'new' }, 'old', { text: 'old mine', stored: 'old', onDisk: null }],
  ];
  it.each(cases)('%s', (_, now, disk, after) => {
    expect(followDisk(now, disk)).toEqual(after);
  });
});
