import { describe, expect, it } from 'vitest';
import { DOCK_DEFAULT, DOCK_MAX, DOCK_MIN, defaultPlace, draftKey, readDrafts, readPlace } from './place.svelte';

describe('the kept place', () => {
  it('reads back what was stored', () => {
    const stored = { projectId: 'p1', panel: 'settings', chats: { p1: 'c1', p2: null }, dockWidth: 512, dockOpen: false, noContext: { c1: true }, files: { p1: { open: ['lib/a.dart', 'README.md'], active: 'README.md' } } };
    expect(readPlace(JSON.stringify(stored))).toEqual(stored);
  });

  it('falls back field by field on anything unreadable', () => {
    const cases: [string | undefined, Partial<ReturnType<typeof defaultPlace>>][] = [
      [undefined, {}],
      ['', {}],
      ['not json', {}],
      ['null', {}],
      ['[1,2]', {}],
      ['{"projectId":7,"panel":"","dockWidth":"wide","dockOpen":"yes"}', {}],
      ['{"dockWidth":5}', { dockWidth: DOCK_MIN }],
      ['{"dockWidth":1e9}', { dockWidth: DOCK_MAX }],
      ['{"chats":{"a":"c","b":3,"d":null},"noContext":{"x":true,"y":1}}', { chats: { a: 'c', d: null }, noContext: { x: true } }],
      // Open files: paths that are not text or repeat go, an active file not among them is none, a project without any goes.
      [
        '{"files":{"a":{"open":["x",3,"","x","y"],"active":"z"},"b":{"open":[]},"c":{"open":"x"},"d":null,"e":{"open":["q"],"active":"q"}}}',
        { files: { a: { open: ['x', 'y'], active: null }, e: { open: ['q'], active: 'q' } } },
      ],
    ];
    for (const [text, want] of cases) expect(readPlace(text), String(text)).toEqual({ ...defaultPlace(), ...want });
    expect(defaultPlace().dockWidth).toBe(DOCK_DEFAULT);
  });

  it('keeps drafts by chat, and one per project for a chat not started', () => {
    expect(readDrafts('{"c1":"half typed","new:/p":"x","bad":3,"empty":""}')).toEqual({ c1: 'half typed', 'new:/p': 'x' });
    expect(readDrafts('[]')).toEqual({});
    expect(readDrafts('{')).toEqual({});
    expect(draftKey('c1', '/p')).toBe('c1');
    expect(draftKey(null, '/p')).toBe('new:/p');
  });
});
