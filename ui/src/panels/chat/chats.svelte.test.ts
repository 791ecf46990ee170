// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { chats, type LiveChat } from './chats.svelte';
import { addUserPrompt, startTask } from './chat';

describe('chats outlive the views that made them', () => {
  it("a project's draft still follows its state once the view that made it is gone", () => {
    // The chat panel makes the draft while its effect runs; the user then moves to another panel.
    let made: LiveChat | null = null;
    const view = $effect.root(() => {
      made = chats.draftFor('/projects/app');
      expect(made.running).toBe(false);
      expect(made.waiting).toBe(false);
    });
    view();

    // The dock shows the same draft, and its first task starts.
    const draft = chats.draftFor('/projects/app');
    expect(draft).toBe(made);
    addUserPrompt(draft.state, 'u1', { text: 'Write the tests', planMode: false, taskId: 't1' });
    startTask(draft.state, 't1', false);
    expect(draft.running).toBe(true);
    expect(draft.title).toBe('Write the tests');
  });
});
