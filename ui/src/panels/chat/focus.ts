// Where focus goes after each action in a chat, so a keyboard user never lands on the page's body.
export type FocusAction = 'approve' | 'reject' | 'answer' | 'send' | 'send-failed' | 'act' | 'open-reject' | 'delete-chat' | 'stop';

export interface FocusSituation {
  /** Another card still waits for the user. */
  waitingCard: boolean;
  /** The chat list has a chat after the one deleted, or before it. */
  nextChat: boolean;
  prevChat: boolean;
}

export type FocusTarget = 'next-waiting' | 'composer' | 'feedback' | 'next-chat' | 'prev-chat' | 'new-chat';

export function focusAfter(action: FocusAction, s: FocusSituation): FocusTarget {
  switch (action) {
    case 'approve':
    case 'reject':
    case 'answer':
      return s.waitingCard ? 'next-waiting' : 'composer';
    case 'open-reject':
      return 'feedback';
    case 'delete-chat':
      return s.nextChat ? 'next-chat' : s.prevChat ? 'prev-chat' : 'new-chat';
    case 'send':
    case 'send-failed':
    case 'act':
    case 'stop':
      return 'composer';
  }
}

/** The element of a target inside a chat's root (the conversation, or the chat list). */
export function focusElement(root: ParentNode, target: FocusTarget, listIndex = -1): HTMLElement | null {
  switch (target) {
    case 'next-waiting':
      return root.querySelector<HTMLElement>('[data-waiting] button:not([disabled]), [data-waiting] input') ?? root.querySelector<HTMLElement>('#prompt');
    case 'composer':
      return root.querySelector<HTMLElement>('#prompt');
    case 'feedback':
      return root.querySelector<HTMLElement>('[data-feedback]');
    case 'next-chat':
    case 'prev-chat': {
      const items = [...root.querySelectorAll<HTMLElement>('[data-item]')];
      return items[Math.max(0, Math.min(items.length - 1, listIndex))] ?? null;
    }
    case 'new-chat':
      return root.querySelector<HTMLElement>('[data-new-chat]');
  }
}
