// Test-agent runs the panel started, newest per project, followed through their events; a repair
// round's worker streams into a chat state of its own, answered like the chat's cards.
import { SvelteSet } from 'svelte/reactivity';
import { Action } from '../../lib/action.svelte';
import { invoke, listen, type TestAgentEvent, type UserResponse } from '../../lib/native';
import { going, stopsProjectWork } from '../../lib/work.svelte';
import { NO_LONGER_WAITING, applyEvent, emptyChat, startTask, type Block, type ChatState } from '../chat/chat';
import { applyTestEvent, newRun, type TestRun } from './agent';

const EARLY_KEPT = 200;

/** What the panel's form holds for one project: its files are that project's paths. */
export class TestForm {
  source = $state<'git' | 'picked'>('git');
  picked = $state('');
  mode = $state<'full' | 'quick'>('full');
  // Each project's own: a start refused or still waiting in one project says nothing in another.
  readonly starting = new Action();
  readonly cancelling = new Action();
}

export class Rounds {
  /** Worker task id → what its stream built. */
  chats = $state<Record<string, ChatState>>({});
}

class TestRuns {
  /** Project path → its newest run. */
  latest = $state<Record<string, TestRun>>({});
  readonly rounds = new Rounds();
  private forms = new Map<string, TestForm>(); // project path → its form
  private byTask = new Map<string, string>(); // task id → project path
  // Read by the Cancel control, which says "Cancelling…" until the run's end arrives.
  private cancelled = new SvelteSet<string>();
  private early: TestAgentEvent[] = [];

  constructor() {
    listen('test-agent-event', (ev) => this.onEvent(ev));
    listen('worker-event', (ev) => {
      const chat = this.rounds.chats[ev.task_id];
      if (chat) applyEvent(chat, ev);
    });
    stopsProjectWork(async (path) => {
      const run = this.latest[path];
      if (run && run.end === null) await this.cancel(run);
    });
  }

  private onEvent(ev: TestAgentEvent): void {
    const path = this.byTask.get(ev.task_id);
    if (path === undefined) {
      // A run's first events can come before its start has answered with the id.
      this.early.push(ev);
      if (this.early.length > EARLY_KEPT) this.early.shift();
      return;
    }
    const run = this.latest[path];
    if (!run || run.taskId !== ev.task_id) return;
    const repairsBefore = run.repairs.length;
    applyTestEvent(run, ev);
    if (run.end) delete going.tests[path];
    for (const r of run.repairs.slice(repairsBefore)) {
      const chat = emptyChat();
      startTask(chat, r.workerTaskId, false);
      this.rounds.chats[r.workerTaskId] = chat;
    }
  }

  formOf(projectPath: string): TestForm {
    let f = this.forms.get(projectPath);
    if (!f) {
      f = new TestForm();
      this.forms.set(projectPath, f);
    }
    return f;
  }

  running(projectPath: string): boolean {
    const r = this.latest[projectPath];
    return r !== undefined && r.end === null;
  }

  wasCancelled(taskId: string): boolean {
    return this.cancelled.has(taskId);
  }

  async start(projectPath: string, changedFiles: string[] | null, mode: 'full' | 'quick'): Promise<void> {
    await this.formOf(projectPath).starting.run(async () => {
      const taskId = await invoke('test_agent_start', { projectPath, changedFiles, mode });
      this.byTask.set(taskId, projectPath);
      this.latest[projectPath] = newRun(taskId);
      going.tests[projectPath] = true;
      const early = this.early.filter((e) => e.task_id === taskId);
      this.early = this.early.filter((e) => e.task_id !== taskId);
      for (const e of early) this.onEvent(e);
    });
  }

  async cancel(run: TestRun): Promise<void> {
    await this.formOf(this.byTask.get(run.taskId) ?? '').cancelling.run(async () => {
      await invoke('test_agent_cancel', { taskId: run.taskId });
      this.cancelled.add(run.taskId);
    });
  }

  /** Sends the user's answer to a waiting card of a repair round; throws when it waits no more. */
  async respond(block: Block, response: UserResponse, shown: string): Promise<void> {
    if (block.kind !== 'tool' && block.kind !== 'ask') return;
    const delivered = await invoke('worker_respond', { taskId: block.taskId, response });
    if (!delivered) throw NO_LONGER_WAITING;
    const chat = this.rounds.chats[block.taskId];
    const target = chat?.blocks.find((b) => b.key === block.key);
    if (target && (target.kind === 'tool' || target.kind === 'ask')) target.answer = shown;
  }
}

export const testRuns = new TestRuns();

/** The picked files: one path a line, blank lines dropped; none at all means "ask git". */
export function pickedFiles(text: string): string[] | null {
  const files = text
    .split('\n')
    .map((l) => l.trim())
    .filter((l) => l !== '');
  return files.length > 0 ? files : null;
}
