// A blueprint generation as the page sees it, rebuilt from `blueprint-event`s: the stage labels as
// sent, the text so far, and how it ended. A delta carries the whole text so far; one that carries
// a piece with its offset (as a transport that sends only the new part does) is put in its place.
import type { BlueprintEvent } from '../../lib/native';

export interface GenerationState {
  phase: 'idle' | 'running' | 'done' | 'error';
  stages: string[];
  text: string;
  error: string;
}

export const IDLE: GenerationState = { phase: 'idle', stages: [], text: '', error: '' };

export function started(): GenerationState {
  return { phase: 'running', stages: [], text: '', error: '' };
}

export function reduce(s: GenerationState, e: BlueprintEvent & { offset?: number }): GenerationState {
  // Nothing follows the end of a generation.
  if (s.phase === 'done' || s.phase === 'error') return s;
  switch (e.type) {
    case 'stage':
      return { ...s, phase: 'running', stages: [...s.stages, e.label] };
    case 'delta': {
      const text = typeof e.offset === 'number' ? s.text.slice(0, e.offset) + e.content : e.content;
      return { ...s, phase: 'running', text };
    }
    case 'done':
      return { ...s, phase: 'done', text: e.content };
    case 'error':
      return { ...s, phase: 'error', error: e.message };
    default:
      return s;
  }
}

export type Mode = 'quick' | 'guided' | 'import';

/** The guided questions, in the order the generation lists their answers. */
export const QUESTIONS: readonly { key: string; label: string; hint: string }[] = [
  { key: 'platform', label: 'Platforms', hint: 'Android and iOS' },
  { key: 'app_name', label: 'App name', hint: 'Trailmate' },
  { key: 'state_management', label: 'State management', hint: 'Riverpod' },
  { key: 'backend', label: 'Backend', hint: 'REST API with Firebase auth' },
  { key: 'auth', label: 'Sign-in', hint: 'email and Google' },
  { key: 'features', label: 'Main features', hint: 'offline maps, trip journal, sharing' },
];

/** The request for a mode: only what the mode uses is sent. */
export function generateRequest(projectPath: string, mode: Mode, summary: string, answers: Record<string, string>) {
  if (mode === 'import') return { project_path: projectPath, mode };
  if (mode === 'quick') return { project_path: projectPath, mode, summary };
  const filled: Record<string, string> = {};
  for (const q of QUESTIONS) if ((answers[q.key] ?? '').trim() !== '') filled[q.key] = answers[q.key];
  return { project_path: projectPath, mode, answers: filled };
}

/**
 * Why a typed parent folder for a new project cannot be used, or null (blank means the default
 * folder). A relative path or a "~" would be read against wherever the program was started.
 */
export function parentFolderProblem(parent: string): string | null {
  const t = parent.trim();
  if (t === '' || t.startsWith('/')) return null;
  return `Type the folder's full path, starting with / (not ${t.startsWith('~') ? '~' : 'a relative path'}), or choose it.`;
}
