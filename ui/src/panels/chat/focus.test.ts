import { describe, expect, it } from 'vitest';
import { focusAfter, type FocusAction, type FocusSituation, type FocusTarget } from './focus';

describe('focus after an action', () => {
  it('goes to the next sensible control, never nowhere', () => {
    const none: FocusSituation = { waitingCard: false, nextChat: false, prevChat: false };
    const cases: [FocusAction, Partial<FocusSituation>, FocusTarget][] = [
      ['approve', {}, 'composer'],
      ['approve', { waitingCard: true }, 'next-waiting'],
      ['reject', {}, 'composer'],
      ['reject', { waitingCard: true }, 'next-waiting'],
      ['answer', {}, 'composer'],
      ['answer', { waitingCard: true }, 'next-waiting'],
      ['open-reject', {}, 'feedback'],
      ['send', {}, 'composer'],
      ['send-failed', {}, 'composer'],
      ['act', {}, 'composer'],
      ['stop', {}, 'composer'],
      ['delete-chat', { nextChat: true, prevChat: true }, 'next-chat'],
      ['delete-chat', { prevChat: true }, 'prev-chat'],
      ['delete-chat', {}, 'new-chat'],
    ];
    for (const [action, s, target] of cases) expect(focusAfter(action, { ...none, ...s }), `${action} ${JSON.stringify(s)}`).toBe(target);
  });
});
