// What a follow-up carries: the chat's earlier exchanges (each request with its result, plan or
// error), newest last, quoted before the new request so that "that file" means something to the
// model. Whole exchanges within a byte budget, the oldest dropped first.
import type { Block, ChatState } from './chat';

export const CONTEXT_BUDGET = 8 * 1024;

export type Outcome =
  | { kind: 'result'; text: string }
  | { kind: 'plan'; text: string }
  | { kind: 'error'; text: string }
  | { kind: 'stopped' }
  | { kind: 'reply'; text: string } // ended with only text (a restored chat, a task still running)
  | { kind: 'none' };

export interface Exchange {
  request: string;
  outcome: Outcome;
}

const utf8 = new TextEncoder();
const bytes = (s: string) => utf8.encode(s).length;

/** The chat's exchanges in order: each request and the outcome of the task it started. */
export function exchanges(state: ChatState): Exchange[] {
  const out: Exchange[] = [];
  const blocks = state.blocks;
  for (let i = 0; i < blocks.length; i++) {
    const b = blocks[i];
    if (b.kind !== 'user') continue;
    // The request's own blocks: those of its task, or (chats saved before tasks were linked) the
    // blocks up to the next request.
    let own: Block[];
    if (b.taskId) own = blocks.filter((x) => x.kind !== 'user' && 'taskId' in x && x.taskId === b.taskId);
    else {
      own = [];
      for (let k = i + 1; k < blocks.length && blocks[k].kind !== 'user'; k++) own.push(blocks[k]);
    }
    out.push({ request: b.text, outcome: outcomeOf(own) });
  }
  return out;
}

function outcomeOf(own: Block[]): Outcome {
  let plan: string | null = null;
  let lastText: string | null = null;
  for (const b of own) {
    if (b.kind === 'completion') return { kind: 'result', text: b.result };
    if (b.kind === 'error') return { kind: 'error', text: b.message };
    if (b.kind === 'stopped') return { kind: 'stopped' };
    if (b.kind === 'text') {
      if (b.plan) plan = b.content;
      if (b.content.trim() !== '') lastText = b.content;
    }
  }
  if (plan !== null) return { kind: 'plan', text: plan };
  if (lastText !== null) return { kind: 'reply', text: lastText };
  return { kind: 'none' };
}

const LABEL: Record<Outcome['kind'], string> = {
  result: 'Result',
  plan: 'Plan',
  error: 'Error',
  stopped: 'Stopped',
  reply: 'Reply',
  none: '',
};

function quoteExchange(e: Exchange): { text: string; messages: number } {
  let text = `Request:\n${e.request.trim()}\n`;
  let messages = 1;
  const o = e.outcome;
  if (o.kind === 'stopped') {
    text += '\nStopped by the user before it finished.\n';
    messages++;
  } else if (o.kind !== 'none') {
    text += `\n${LABEL[o.kind]}:\n${o.text.trim()}\n`;
    messages++;
  }
  return { text, messages };
}

// Cuts a text to at most max UTF-8 bytes on a character boundary, marking the cut.
function cutBytes(s: string, max: number): string {
  if (bytes(s) <= max) return s;
  const mark = '\n[…]';
  let lo = 0;
  let hi = s.length;
  while (lo < hi) {
    const mid = Math.ceil((lo + hi) / 2);
    if (bytes(s.slice(0, mid)) + bytes(mark) <= max) lo = mid;
    else hi = mid - 1;
  }
  // Never split a surrogate pair.
  if (lo > 0 && /[\uD800-\uDBFF]/.test(s[lo - 1])) lo--;
  return s.slice(0, lo) + mark;
}

export interface Context {
  text: string;
  /** The messages quoted: requests and their outcomes. */
  count: number;
}

/**
 * The earlier exchanges to quote before a new request: newest last, at most `budget` bytes, the
 * oldest left out first and never cut in half. The newest exchange is always kept; when it alone
 * is over the budget its texts are shortened so the follow-up still knows what it follows.
 */
export function buildContext(state: ChatState, budget = CONTEXT_BUDGET): Context | null {
  const all = exchanges(state);
  if (all.length === 0) return null;
  const parts: string[] = [];
  let used = 0;
  let count = 0;
  for (let i = all.length - 1; i >= 0; i--) {
    const q = quoteExchange(all[i]);
    const size = bytes(q.text) + (parts.length > 0 ? 1 : 0);
    if (used + size > budget) {
      if (parts.length === 0) {
        const e = all[i];
        const half = Math.floor(budget / 2) - 64;
        const o = e.outcome;
        const short: Exchange = {
          request: cutBytes(e.request.trim(), half),
          outcome: 'text' in o ? { ...o, text: cutBytes(o.text.trim(), half) } : o,
        };
        const s = quoteExchange(short);
        parts.unshift(s.text);
        count += s.messages;
      }
      break;
    }
    parts.unshift(q.text);
    used += size;
    count += q.messages;
  }
  return { text: parts.join('\n'), count };
}

/** The prompt a follow-up sends: the earlier exchanges, then the new request. */
export function composePrompt(context: Context | null, request: string): string {
  if (!context) return request;
  return `Earlier in this chat (oldest first):\n\n${context.text}\n---\n\nThe new request, which may refer to the exchanges above:\n\n${request}`;
}
