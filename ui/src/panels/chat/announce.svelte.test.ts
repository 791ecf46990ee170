// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { flushSync } from 'svelte';

// The bridge is in place before the chats listen for the worker's events.
const bridge = vi.hoisted(() => {
  const b = { emit: (_ev: object) => {}, started: 0 };
  (window as unknown as { __ZORV__?: unknown }).__ZORV__ = {
    invoke: (cmd: string) => Promise.resolve(cmd === 'worker_start' ? `task-${++b.started}` : cmd === 'chats_list' ? [] : null),
    listen: (event: string, handler: (e: { payload: unknown }) => void) => {
      if (event === 'worker-event') b.emit = (payload) => handler({ payload });
      return () => {};
    },
  };
  return b;
});

import { chats } from './chats.svelte';

describe('what the chat says to a screen reader', () => {
  it('says an end again when the next task ends in the same words', async () => {
    // What the page's live region holds, each time it changes.
    const heard: string[] = [];
    const stop = $effect.root(() => {
      $effect(() => {
        if (chats.announcement) heard.push(chats.announcement);
      });
    });
    try {
      const chat = chats.draftFor('/p/app');
      const ends = [
        ['Stop it', { type: 'error', message: 'Cancelled' }],
        ['Stop it again', { type: 'error', message: 'Cancelled' }],
        ['Check', { type: 'completion', id: 1, result: 'Done.' }],
        ['Check again', { type: 'completion', id: 1, result: 'Done.' }],
      ] as const;
      for (const [request, end] of ends) {
        await chats.send(chat, request);
        bridge.emit({ task_id: `task-${bridge.started}`, ...end });
        bridge.emit({ task_id: `task-${bridge.started}`, type: 'done' });
        flushSync();
      }
      expect(heard.map((t) => t.trim())).toEqual(['Task stopped', 'Task stopped', 'Task complete. Done.', 'Task complete. Done.']);
    } finally {
      stop();
    }
  });
});
