% Tornquil with its probe wherever GNU Octave puts it: for each shape (m
% pool rows, block size G, n probe columns), a fresh probe = randn (m, n) a
% number of times in one process, each one timed in calls of 10 trials (the
% best of a few calls), beside the loop a user would write with the BLAS
%   V = pool(:, cols)' * probe;  [b, i] = max (V(:));
% on the same probe. Each fresh probe lands where the host's allocator puts
% it, and what lies past its end (memory in use, pages never touched, a
% hole) changes with it. The spread is the slowest probe's time of a call
% over the fastest's: a search whose speed depends on where its probe lands
% shows as a spread above 1.25. Probes of 100000 rows are larger than the
% search's probe block (512 KiB), packed for every scan; 8000 x 3 is packed
% once per call.
%
% From the source tree, after the release build, on one core:
%
%   OPENBLAS_NUM_THREADS=1 LD_LIBRARY_PATH=/usr/lib/x86_64-linux-gnu/openblas-pthread \
%     taskset -c 3 octave-cli --no-history --norc bench/tornquil_probe_addresses.m

1;
root = fileparts (fileparts (mfilename ('fullpath')));
addpath (fullfile (root, 'bench'));  % blas_loop
addpath (fullfile (root, 'build', 'release', 'mex'));

function seconds = best_call (f, calls)
  % The best of `calls` calls of f, after one warm-up call.
  f ();
  seconds = Inf;
  for r = 1:calls
    t0 = tic ();
    f ();
    seconds = min (seconds, toc (t0));
  end
end


shapes = [100000 1 2; 100000 2 2; 100000 4 4; 100000 1 3; 100000 16 7; 8000 4 3];
probes = 12;
trials = 10;
calls = 3;
randn ('seed', 1);
rand ('seed', 2);
printf ('Tornquil(%d, L, pool, probe, Inf, G, 0), %d fresh probes per shape, ms per call\n', trials, probes);
printf ('%-16s %9s %9s %9s %9s %12s\n', 'm, G, n', 'fastest', 'median', 'slowest', 'spread', 'BLAS loop');
worst = 0;
for s = 1:rows (shapes)
  m = shapes(s, 1);
  G = shapes(s, 2);
  n = shapes(s, 3);
  pool = randn (m, 64 * G);
  list = 1:64;
  order = randi (64, 1, trials);
  times = zeros (1, probes);
  blas = zeros (1, probes);
  % The probe before the current one is kept until the next is made, so
  % that the allocator does not hand the same block back each time.
  previous = [];
  for p = 1:probes
    probe = randn (m, n);
    previous = probe;
    times(p) = best_call (@() Tornquil (trials, list, pool, probe, Inf, G, 0), calls);
    blas(p) = best_call (@() blas_loop (trials, list, order, pool, probe, Inf, G), calls);
  end
  spread = max (times) / min (times);
  worst = max (worst, spread);
  printf ('%-16s %9.3f %9.3f %9.3f %9.2f %12.3f\n', sprintf ('%d, %d, %d', m, G, n), ...
          1e3 * min (times), 1e3 * median (times), 1e3 * max (times), spread, 1e3 * median (blas));
  printf ('  each probe: %s\n', sprintf ('%.3f ', 1e3 * times));
end
printf ('largest spread: %.2f (target: at most 1.25)\n', worst);
