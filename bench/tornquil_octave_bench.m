% Tornquil in GNU Octave beside the loop a user would write with the BLAS,
% in one process: per trial a block drawn from the list, then
%   V = pool(:, cols)' * probe;  [b, i] = max (V(:));
% stopping when b passes the target. Shapes (m rows, block size G, n probe
% columns) as in the C++ benchmark; the pool is 64 MiB, so each trial's
% block comes from memory, and the target is +Inf, which no trial reaches:
% both run all their trials. Rates in pair-elements (m * G * n per trial) per
% second. At the end, the time of a tiny call (1x1 data).
%
% The loop's BLAS is OpenBLAS on one thread for this run only (the system's
% choice stays as it is); the script prints which BLAS Octave loaded. From
% the source tree, after the release build, on one core:
%
%   OPENBLAS_NUM_THREADS=1 LD_LIBRARY_PATH=/usr/lib/x86_64-linux-gnu/openblas-pthread \
%     taskset -c 3 octave-cli --no-history --norc bench/tornquil_octave_bench.m
% runs the plug-ins of the release build tree.

1;
root = fileparts (fileparts (mfilename ('fullpath')));
addpath (fullfile (root, 'bench'));  % blas_loop
addpath (fullfile (root, 'build', 'release', 'mex'));
addpath (fullfile (root, 'build', 'release', 'bench', 'mex'));

function seconds = time_per_call (f)
  % Repeats f until about half a second has passed, after one warm-up call.
  f ();
  reps = 1;
  while true
    t0 = tic ();
    for r = 1:reps
      f ();
    end
    seconds = toc (t0);
    if seconds > 0.5
      seconds = seconds / reps;
      return;
    end
    reps = reps * 2;
  end
end


function five_outputs (f)
  [t, d, j, b, c] = f (1, 1, 1, 1, Inf, 1, 0);
end

% The processor the plug-in picks its vector-unit path and its walk
% settings for (simd/settings.h: on AMD family 25 the zen3 set, on family 26
% zen5, elsewhere generic): the C++ benchmark compares every path and set.
cpuinfo = fileread ('/proc/cpuinfo');
field = @(name) regexp (cpuinfo, ['(?m)^' name '\s*:\s*(.*?)\s*$'], 'tokens', 'once');
vendor = field ('vendor_id'); family = field ('cpu family'); model = field ('model');
flags = field ('flags');
wide = {'avx2', 'avx512f', 'avx512dq', 'avx512vl', 'avx512bw'};
present = wide(cellfun (@(f) ! isempty (regexp (flags{1}, ['\<' f '\>'], 'once')), wide));
printf ('Processor: %s family %s model %s; %s\n', vendor{1}, family{1}, model{1}, strjoin (present, ' '));

maps = fileread ('/proc/self/maps');
libraries = unique (regexp (maps, '/\S*(blas|lapack)\S*\.so\S*', 'match'));
printf ('BLAS loaded: %s\n', strjoin (libraries, ', '));
printf ('BLAS version: %s\n', version ('-blas'));
printf ('OPENBLAS_NUM_THREADS=%s\n\n', getenv ('OPENBLAS_NUM_THREADS'));

shapes = [1000 16 64; 256 32 32; 64 8 8; 4000 4 200; 8 16 8; 512 4 1];
trials = 32;
pool_values = 64 * 2^20 / 8;
rand ('seed', 1);
randn ('seed', 1);
printf ('%-16s %12s %12s %9s\n', 'm, G, n', 'Tornquil', 'BLAS loop', 'ratio');
for s = 1:rows (shapes)
  m = shapes(s, 1); G = shapes(s, 2); n = shapes(s, 3);
  columns = floor (pool_values / m / G) * G;
  pool = 2 * rand (m, columns) - 1;
  probe = 2 * rand (m, n) - 1;
  list = randi (columns / G, 1, trials);
  pairs = trials * m * G * n;
  tornquil = pairs / time_per_call (@() Tornquil (trials, list, pool, probe, Inf, G, 0));
  order = randi (trials, 1, trials);
  loop = pairs / time_per_call (@() blas_loop (trials, list, order, pool, probe, Inf, G));
  printf ('%-16s %12.2f %12.2f %9.2f\n', sprintf ('%d, %d, %d', m, G, n), ...
          tornquil / 1e9, loop / 1e9, tornquil / loop);
end
printf ('(G pair-elements/s; ratio = Tornquil / BLAS loop)\n\n');

% A tiny call beside the do-nothing plug-in (bench/null_plugin.cpp), which
% only creates the 1x1 outputs: Octave's own cost of calling a plug-in and
% returning them.
clear pool;
tiny = time_per_call (@() Tornquil (1, 1, 1, 1, Inf, 1, 0));
nothing = time_per_call (@() NullPlugin (1, 1, 1, 1, Inf, 1, 0));
printf ('Tiny call, one output:   Tornquil %.2f us, do-nothing plug-in %.2f us, ratio %.2f\n', ...
        tiny * 1e6, nothing * 1e6, tiny / nothing);
% A trial limit of 1 needs no draw; with 2 the generator starts, for the
% cost of a call that draws.
tiny = time_per_call (@() Tornquil (2, [1 1], 1, 1, Inf, 1, 0));
printf ('Tiny call that draws:    Tornquil %.2f us, do-nothing plug-in %.2f us, ratio %.2f\n', ...
        tiny * 1e6, nothing * 1e6, tiny / nothing);
tiny = time_per_call (@() five_outputs (@Tornquil));
nothing = time_per_call (@() five_outputs (@NullPlugin));
printf ('Tiny call, five outputs: Tornquil %.2f us, do-nothing plug-in %.2f us, ratio %.2f\n', ...
        tiny * 1e6, nothing * 1e6, tiny / nothing);
