// A test-agent run as the Tests panel keeps it: the events of its task folded into stages, the bar's
// value, the stage results and its repair rounds. The bar follows the latest event even when it goes
// back (the device search after generation reports less than the generation did).
import type { JsonValue, TestAgentEvent, TestStatus } from '../../lib/native';

export const STAGES = ['impact_analysis', 'strategy', 'generate', 'execute', 'coverage', 'repair'] as const;
export type Stage = (typeof STAGES)[number];

export const STAGE_LABEL: Record<Stage, string> = {
  impact_analysis: 'Impact',
  strategy: 'Strategy',
  generate: 'Generate',
  execute: 'Execute',
  coverage: 'Coverage',
  repair: 'Repair',
};

export type StageStatus = 'waiting' | TestStatus | 'stopped';

const STAGE_WORD: Record<StageStatus, string> = {
  waiting: 'Waiting',
  started: 'Running',
  progress: 'Running',
  completed: 'Done',
  error: 'Failed',
  stopped: 'Stopped',
};

/** What a stage's badge says. A stage the run ended without reaching (coverage in quick mode, repair
 * when nothing failed, the stages after a cancel) waits for nothing any more. */
export function stageWord(run: TestRun, stage: Stage): string {
  const status = run.stages[stage].status;
  return status === 'waiting' && run.end ? 'Not run' : STAGE_WORD[status];
}

export interface StageState {
  status: StageStatus;
  message: string;
}

export interface ChangedFile {
  path: string;
  kind: string;
  lines_added: number;
}
export interface ImpactReport {
  changed_files: ChangedFile[];
  risk_level: string;
}
export interface TestCase {
  id: string;
  target: string;
  scenario: string;
  risk: string;
  category: string;
}
export interface PlannedCase extends TestCase {
  type: 'unit' | 'widget' | 'integration';
}
export interface TestFailure {
  test_name: string;
  file_path: string;
  error_message: string;
  failure_type: string;
}
export interface TestRunResult {
  total: number;
  passed: number;
  failed: number;
  skipped: number;
  duration_ms: number;
  failures: TestFailure[];
}
export interface CoverageGap {
  file_path: string;
  coverage_pct: number;
  risk: string;
  suggested_test: string;
}

export interface RepairRound {
  round: number;
  workerTaskId: string;
  chatId: string;
  instruction: string;
  status: 'started' | 'completed' | 'error';
  message: string;
}

export interface RunEnd {
  ok: boolean;
  message: string;
}

export interface TestRun {
  taskId: string;
  progress: number;
  stages: Record<Stage, StageState>;
  /** Every message in arrival order. */
  messages: { phase: string; status: string; message: string }[];
  impact: ImpactReport | null;
  planned: PlannedCase[] | null;
  result: TestRunResult | null;
  gaps: CoverageGap[] | null;
  repairs: RepairRound[];
  end: RunEnd | null;
}

/** The failures a completed run ends with: the pipeline completes also when its tests still fail. */
export function failuresLeft(run: TestRun): number {
  return run.end?.ok ? (run.result?.failures.length ?? 0) : 0;
}

export function newRun(taskId: string): TestRun {
  const stages = {} as Record<Stage, StageState>;
  for (const s of STAGES) stages[s] = { status: 'waiting', message: '' };
  return { taskId, progress: 0, stages, messages: [], impact: null, planned: null, result: null, gaps: null, repairs: [], end: null };
}

const isObject = (v: unknown): v is Record<string, JsonValue> => v !== null && typeof v === 'object' && !Array.isArray(v);
const list = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

function planned(payload: JsonValue | undefined): PlannedCase[] | null {
  if (!isObject(payload)) return null;
  const out: PlannedCase[] = [];
  for (const type of ['unit', 'widget', 'integration'] as const)
    for (const c of list<TestCase>(payload[`${type}_tests`])) out.push({ ...c, type });
  return out;
}

/** Folds one event into its run; events of other tasks and events after the end change nothing. */
export function applyTestEvent(run: TestRun, ev: TestAgentEvent): boolean {
  if (ev.task_id !== run.taskId || run.end) return false;
  const message = ev.message ?? '';
  run.progress = Math.max(0, Math.min(100, ev.progress_pct));
  run.messages.push({ phase: ev.phase, status: ev.status, message });
  if (ev.phase === 'complete' || ev.phase === 'error') {
    run.end = { ok: ev.phase === 'complete', message };
    // A stage under way when the run ended will not finish.
    for (const s of STAGES) if (run.stages[s].status === 'started' || run.stages[s].status === 'progress') run.stages[s].status = 'stopped';
    return true;
  }
  if (!(STAGES as readonly string[]).includes(ev.phase)) return true;
  const stage = run.stages[ev.phase as Stage];
  stage.status = ev.status;
  stage.message = message;
  const p = ev.payload;
  if (ev.status === 'completed' && p !== undefined) {
    if (ev.phase === 'impact_analysis' && isObject(p)) run.impact = p as unknown as ImpactReport;
    else if (ev.phase === 'strategy') run.planned = planned(p);
    else if (ev.phase === 'execute' && isObject(p)) run.result = p as unknown as TestRunResult;
    else if (ev.phase === 'coverage') run.gaps = list<CoverageGap>(p);
  }
  if (ev.phase === 'repair') {
    if (ev.status === 'started' && isObject(p)) {
      run.repairs.push({
        round: run.repairs.length + 1,
        workerTaskId: String(p.worker_task_id ?? ''),
        chatId: String(p.chat_id ?? ''),
        instruction: String(p.instruction ?? ''),
        status: 'started',
        message,
      });
    } else if (ev.status === 'completed' || ev.status === 'error') {
      const last = run.repairs.at(-1);
      if (last) {
        last.status = ev.status;
        last.message = message;
      }
    }
  }
  return true;
}
