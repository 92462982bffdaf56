% Vexlen in Octave beside its peers, in one process:
%   sqrt (sumsq (X, d)), vecnorm (X, 2, d), and the do-nothing plug-in
%   NullPlugin (X, d), which only creates an output of Vexlen's shape: the
%   host's own cost of a call and of returning its output, which no plug-in
%   can avoid. NullPlugin (X, d, 1) adds one streaming read of X and the
%   write of Y: the least a norm plug-in can cost.
% Each method is timed in a loop of its own, as a user's loop calls it
% (interleaving calls whose outputs differ in size changes how Octave's
% allocator reuses memory); the best of several rounds counts.
%
%   taskset -c 5 octave-cli --no-history --norc bench/vexlen_octave_bench.m
% runs the plug-ins of the release build tree.
root = fileparts (fileparts (mfilename ('fullpath')));
addpath (fullfile (root, 'build', 'release', 'mex'));
addpath (fullfile (root, 'build', 'release', 'bench', 'mex'));
shapes = {[1e7 1], 1; [1 1e7], 2; [1000 10000], 1; [1000 10000], 2; [3 3e6], 1;
          [3e6 3], 2; [1e6 8], 2; [1e5 14], 2; [5 20 20000], 2; [100 100 1000], 3;
          [2 5e6], 1; [64 64], 1; [64 64], 2; [1 1], 1; [2000 4000], 2;
          [1000 100], 1; [100 1000], 2};
methods = {'Vexlen',  @(x, d) Vexlen (x, d);
           'sumsq',   @(x, d) sqrt (sumsq (x, d));
           'vecnorm', @(x, d) vecnorm (x, 2, d);
           'null',    @(x, d) NullPlugin (x, d);
           'stream',  @(x, d) NullPlugin (x, d, 1)};
printf ('%-16s %3s %10s %10s %10s %10s %10s | %7s %7s %7s %7s\n', 'shape', 'dim', ...
        'Vexlen us', 'sumsq us', 'vecnorm us', 'null us', 'stream us', ...
        'sumsq/V', 'vecn/V', 'V/strm', 'V/null');
for i = 1:rows (shapes)
  shape = shapes{i, 1};
  d = shapes{i, 2};
  x = reshape (mod ((1:prod (shape)) * 0.7548776662466927, 2) - 1, shape);
  reps = min (200000, max (5, round (3e7 / numel (x))));
  best = Inf (1, rows (methods));
  for m = 1:rows (methods)
    f = methods{m, 2};
    y = f (x, d);
    for round_ = 1:5
      t = tic;
      for r = 1:reps
        y = f (x, d);
      end
      best(m) = min (best(m), toc (t) / reps);
    end
    if m == 1
      z = sqrt (sumsq (x, d));
      assert (isequal (size (y), size (z)) && isequal (typecast (y(:), 'uint64'), typecast (z(:), 'uint64')));
    end
    clear y;
  end
  printf ('%-16s %3d %10.1f %10.1f %10.1f %10.1f %10.1f | %7.2f %7.2f %7.2f %7.2f\n', ...
          mat2str (shape), d, 1e6 * best, best(2) / best(1), best(3) / best(1), ...
          best(1) / best(5), best(1) / best(4));
end
