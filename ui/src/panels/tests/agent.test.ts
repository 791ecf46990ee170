import { describe, expect, it } from 'vitest';
import type { TestAgentEvent } from '../../lib/native';
import { applyTestEvent, newRun, stageWord } from './agent';

const ev = (phase: TestAgentEvent['phase'], status: TestAgentEvent['status'], progress_pct: number, message: string, payload?: TestAgentEvent['payload']): TestAgentEvent => ({
  task_id: 't1',
  phase,
  status,
  message,
  progress_pct,
  ...(payload !== undefined ? { payload } : {}),
});

describe('the test-agent run', () => {
  it('follows the bar back and forth, fills the stages and their tables, and ends with the final event', () => {
    const run = newRun('t1');
    const events: TestAgentEvent[] = [
      ev('impact_analysis', 'started', 5, 'Analyzing impact of changes…'),
      ev('impact_analysis', 'completed', 20, 'Risk: High — 1 files affected', {
        changed_files: [{ path: 'lib/services/auth_service.dart', kind: 'service', lines_added: 12, lines_removed: 0 }],
        risk_level: 'High',
      }),
      ev('strategy', 'completed', 35, '1 unit, 1 widget, 0 integration tests planned', {
        unit_tests: [{ id: 'tc_001', target: 'lib/a.dart', scenario: 's1', risk: 'High', category: 'business_logic' }],
        widget_tests: [{ id: 'tc_002', target: 'lib/b.dart', scenario: 's2', risk: 'Low', category: 'ui_state' }],
        integration_tests: [],
      }),
      ev('generate', 'completed', 55, '2 tests generated'),
      ev('execute', 'progress', 50, 'Looking for a device / emulator…'),
    ];
    for (const e of events) expect(applyTestEvent(run, e)).toBe(true);
    expect(run.progress).toBe(50); // back from 55: the latest value, not the highest
    expect(run.stages.impact_analysis).toEqual({ status: 'completed', message: 'Risk: High — 1 files affected' });
    expect(run.stages.execute.status).toBe('progress');
    expect(run.impact?.changed_files[0].kind).toBe('service');
    expect(run.planned?.map((c) => [c.id, c.type])).toEqual([
      ['tc_001', 'unit'],
      ['tc_002', 'widget'],
    ]);

    applyTestEvent(run, ev('repair', 'started', 65, 'Asking Worker to fix 1 issue(s) — round 1/3', {
      worker_task_id: 'w1',
      chat_id: 'qa-t1',
      project_path: '/p',
      instruction: "Round 1/3: please fix 1 issue(s) I found while testing the app, then I'll re-run.",
    }));
    applyTestEvent(run, ev('repair', 'error', 72, 'Worker fix failed: no key'));
    expect(run.repairs).toEqual([
      expect.objectContaining({ round: 1, workerTaskId: 'w1', chatId: 'qa-t1', status: 'error', message: 'Worker fix failed: no key' }),
    ]);
    applyTestEvent(run, ev('execute', 'completed', 80, '2 passed, 0 failed, 0 skipped after 1 repair round(s)', { total: 2, passed: 2, failed: 0, skipped: 0, duration_ms: 900, failures: [] }));
    applyTestEvent(run, ev('coverage', 'completed', 95, '1 coverage gaps identified', [
      { file_path: 'lib/main.dart', symbol: '', line_start: 0, line_end: 0, coverage_pct: 0, risk: 'Low', suggested_test: 'Add unit test for lib/main.dart' },
    ]));
    expect(run.result?.passed).toBe(2);
    expect(run.gaps?.[0].suggested_test).toBe('Add unit test for lib/main.dart');

    applyTestEvent(run, ev('complete', 'completed', 100, 'Test pipeline complete'));
    expect(run.end).toEqual({ ok: true, message: 'Test pipeline complete' });
    expect(run.progress).toBe(100);
    // Nothing after the end, nothing of another run.
    expect(applyTestEvent(run, ev('execute', 'progress', 61, 'late'))).toBe(false);
    expect(applyTestEvent(newRun('t2'), ev('execute', 'progress', 61, 'other'))).toBe(false);
  });

  it('ends a cancelled run on "Cancelled" at 0, the stage under way marked stopped', () => {
    const run = newRun('t1');
    applyTestEvent(run, ev('impact_analysis', 'completed', 20, 'Risk: Low — 0 files affected', { changed_files: [], risk_level: 'Low' }));
    applyTestEvent(run, ev('strategy', 'started', 25, 'Planning test strategy…'));
    applyTestEvent(run, ev('error', 'error', 0, 'Cancelled'));
    expect(run.end).toEqual({ ok: false, message: 'Cancelled' });
    expect(run.progress).toBe(0);
    expect(run.stages.strategy.status).toBe('stopped');
    expect(run.stages.impact_analysis.status).toBe('completed');
    expect(run.stages.generate.status).toBe('waiting');
  });

  it('says a stage the ended run never reached did not run, and one still ahead is waiting', () => {
    const quick = newRun('t1');
    applyTestEvent(quick, ev('execute', 'completed', 80, '1 passed, 0 failed, 0 skipped after 0 repair round(s)', { total: 1, passed: 1, failed: 0, skipped: 0, duration_ms: 900, failures: [] }));
    expect(stageWord(quick, 'coverage')).toBe('Waiting');
    expect(stageWord(quick, 'execute')).toBe('Done');
    applyTestEvent(quick, ev('complete', 'completed', 100, 'Test pipeline complete'));
    expect(['execute', 'coverage', 'repair'].map((s) => stageWord(quick, s as 'execute'))).toEqual(['Done', 'Not run', 'Not run']);

    const cancelled = newRun('t1');
    applyTestEvent(cancelled, ev('strategy', 'started', 25, 'Planning test strategy…'));
    applyTestEvent(cancelled, ev('error', 'error', 0, 'Cancelled'));
    expect(['strategy', 'generate'].map((s) => stageWord(cancelled, s as 'strategy'))).toEqual(['Stopped', 'Not run']);
  });
});
