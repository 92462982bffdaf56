% The shape map of Vexlen in Octave: a grid of shapes, not a list, timed in
% one process as a user's loop calls each function, beside
%   sqrt (sumsq (X, d)) and vecnorm (X, 2, d), the host's built-ins, and
%   the floor, FloorPlugin (X, d, 1) and FloorPlugin (X, d, 8)
%   (bench/floor_plugin.cpp): one read of X as one stream in memory order or
%   as eight distant parts side by side, sums in any order, and the write of
%   an output of Vexlen's shape; the better of the two is the floor.
%
% The grid: the length L runs 1 to 16 one by one, then odd and even sizes and
% powers of two up to 10^4, in four series
%   d=1        L x N/L,      norms of the columns (runs of L in memory order)
%   d=2        N/L x L,      norms of the rows (runs of L, N/L of them side by side)
%   d=2 wide   L x N/L,      norms of the rows (L long runs side by side)
%   d=2 of 3-D 8 x L x N/8L, along the middle dimension
% each at three sizes N of X: 256 KiB (held by the level-2 cache), 8 MiB
% (held by the last-level cache) and 64 MiB (read from memory), the other
% extent filling the size (a point whose shape cannot come within half again
% of the size is left out). Each function is timed in a loop of its own
% (calls whose outputs differ in size change how Octave's allocator reuses
% memory), repeated until a round lasts at least 20 ms; the functions take
% turns round by round, each round starting one later, and the best of seven
% rounds counts. Every point
% checks that Vexlen gives the bits of sqrt (sumsq (X, d)). Where the
% folder build/benchmarks/generic-set holds VexlenGeneric.mex (Vexlen built
% with the generic walk set pinned, as
% scripts/benchmarks.sh makes it), each point times it too: how much a
% processor that no set names would lose against the set of choice. Along
% d=1, runs of at least the lanes (8 on AVX-512, 4 on AVX2) are transposed
% as they are summed, and the loads, the transposes and each run's strict
% chain may bound them rather than the memory: each such point times the
% bound as well, RunsBound (bench/runs_bound_plugin.cpp), the runs' own walk
% of groups alone over the tiles of X, the best of its ten layouts, in G
% values read per second. Where the bound is below the floor, the
% arithmetic bounds the point, and Vexlen is measured against the bound.
%
%   taskset -c 5 octave-cli --no-history --norc bench/vexlen_octave_map.m [quick] [PREFIX]
%   taskset -c 5 octave-cli --no-history --norc bench/vexlen_octave_map.m PREFIX.csv
% runs the plug-ins of the release build tree and writes PREFIX.csv (every
% point), PREFIX.md (the worst points of each series and size, then every
% point) and PREFIX.png (the picture: the ratios to the floor and to
% sqrt (sumsq) against L); PREFIX is build/benchmarks/vexlen_map unless
% named. `quick` runs part of the grid with fewer and shorter rounds (for a
% test of the script or a first look); a CSV file as the argument redraws
% the picture and the tables from it without timing anything.

1;
root = fileparts (fileparts (mfilename ('fullpath')));
addpath (fullfile (root, 'bench'));  % map_setup
addpath (fullfile (root, 'build', 'release', 'mex'));
addpath (fullfile (root, 'build', 'release', 'bench', 'mex'));
addpath (fullfile (root, 'build', 'benchmarks', 'generic-set'));

function [seconds, rate] = time_point (x, d, methods, bounded, rounds, least)
  % The best time per call of each method, and the bound's best rate over
  % its layouts (values read per second; 0 where it reads none or is not
  % timed). Each round repeats a call in a loop of its own until it has
  % lasted `least` seconds (the count set by a first call); the rounds of
  % the methods take turns, so that a slow phase of the machine costs each
  % of them a round, not one of them all of its own.
  reps = zeros (1, methods);
  for m = 1:methods
    t = tic;
    y = call (m, x, d);
    reps(m) = max (1, ceil (least / max (toc (t), 1e-7)));
  end
  layouts = [];
  if bounded
    for v = 1:10
      t = tic;
      [~, values] = RunsBound (x, v);
      if values == 0
        break;
      end
      layouts(end + 1, :) = [v, max(1, ceil (least / max (toc (t), 1e-7)))];
    end
  end
  seconds = Inf (1, methods);
  rate = 0;
  for r = 1:rounds
    % Each round starts one method later, so that no method always follows
    % the same one.
    for m = circshift (1:methods, 1 - r)
      seconds(m) = min (seconds(m), time_round (m, x, d, reps(m)));
    end
    for i = 1:rows (layouts)
      t = tic;
      for k = 1:layouts(i, 2)
        [y, values] = RunsBound (x, layouts(i, 1));
      end
      rate = max (rate, values * layouts(i, 2) / toc (t));
    end
  end
end

function s = time_round (method, x, d, reps)
  % One round of `reps` calls of one method, each its own loop.
  switch method
    case 1
      t = tic; for k = 1:reps, y = Vexlen (x, d); end; s = toc (t);
    case 2
      t = tic; for k = 1:reps, y = sqrt (sumsq (x, d)); end; s = toc (t);
    case 3
      t = tic; for k = 1:reps, y = vecnorm (x, 2, d); end; s = toc (t);
    case 4
      t = tic; for k = 1:reps, y = FloorPlugin (x, d, 1); end; s = toc (t);
    case 5
      t = tic; for k = 1:reps, y = FloorPlugin (x, d, 8); end; s = toc (t);
    case 6
      t = tic; for k = 1:reps, y = VexlenGeneric (x, d); end; s = toc (t);
  end
  s = s / reps;
end

function y = call (method, x, d)
  switch method
    case 1, y = Vexlen (x, d);
    case 2, y = sqrt (sumsq (x, d));
    case 3, y = vecnorm (x, 2, d);
    case 4, y = FloorPlugin (x, d, 1);
    case 5, y = FloorPlugin (x, d, 8);
    case 6, y = VexlenGeneric (x, d);
  end
end

function shape = shape_of (series, L, N)
  switch series
    case 1, shape = [L, round(N / L)];
    case 2, shape = [round(N / L), L];
    case 3, shape = [L, round(N / L)];
    case 4, shape = [8, L, round(N / (8 * L))];
  end
end

function text = shape_text (shape)
  text = strjoin (arrayfun (@(e) sprintf ('%d', e), shape, 'UniformOutput', false), 'x');
end

function write_tables (file, T, heading)
  % The worst points of each series and size, then every point.
  f = fopen (file, 'w');
  fprintf (f, '%s', heading);
  fprintf (f, ['\nG elements of X per second; V/floor, V/sumsq, V/vecn = Vexlen''s speed over ' ...
               'the floor''s, sqrt (sumsq)''s and vecnorm''s (above 1: Vexlen is faster). ' ...
               'The floor is the better of FloorPlugin''s one stream (floor 1) and eight ' ...
               'parts (floor 8).\n']);
  fprintf (f, '\n### The worst points of each series and size\n\n');
  fprintf (f, '| series | size | lowest V/floor (shape) | lowest V/sumsq (shape) | lowest V/vecn (shape) |\n');
  fprintf (f, '|---|---|---|---|---|\n');
  for s = unique (T.series)'
    for z = unique (T.size)'
      k = find (T.series == s & T.size == z);
      if isempty (k)
        continue;
      end
      fprintf (f, '| %s | %s', T.series_names{s}, T.size_names{z});
      for c = {'v_floor', 'v_sumsq', 'v_vecnorm'}
        [v, i] = min (T.(c{1})(k));
        fprintf (f, ' | %.2f (%s)', v, T.shape{k(i)});
      end
      fprintf (f, ' |\n');
    end
  end
  lists = {'v_floor', 'V/floor', ', X from the last-level cache or memory', T.size >= 2;
           'v_sumsq', 'V/sumsq', '', true(size(T.size));
           'v_vecnorm', 'V/vecn', '', true(size(T.size))};
  for c = 1:rows (lists)
    k = find (lists{c, 4});
    [~, order] = sort (T.(lists{c, 1})(k));
    k = k(order(1:min (10, end)));
    fprintf (f, '\n### The ten lowest %s%s\n\n', lists{c, 2}, lists{c, 3});
    fprintf (f, '| series | size | shape | %s |\n|---|---|---|--:|\n', lists{c, 2});
    for i = k'
      fprintf (f, '| %s | %s | %s | %.2f |\n', T.series_names{T.series(i)}, ...
               T.size_names{T.size(i)}, T.shape{i}, T.(lists{c, 1})(i));
    end
  end
  bounded = find (T.size >= 2 & ! isnan (T.v_bound));
  arithmetic = bounded(T.bound_floor(bounded) < 1);
  if ! isempty (bounded)
    fprintf (f, ['\n### The runs'' bound\n\n' ...
                 'Along d=1, runs of at least the lanes are transposed as they are summed: the bound is ' ...
                 'their own walk of groups alone (RunsBound, the best of its layouts; V/bound: Vexlen''s ' ...
                 'speed over it). Of the %d such points from the last-level cache or memory, the bound is ' ...
                 'below the floor at %d (the arithmetic bounds them); there V/bound is lowest at %.2f, ' ...
                 '%d below 0.95. The ten lowest V/bound:\n\n'], numel (bounded), numel (arithmetic), ...
             min ([T.v_bound(arithmetic); Inf]), sum (T.v_bound(arithmetic) < 0.95));
    [~, order] = sort (T.v_bound(bounded));
    k = bounded(order(1:min (10, end)));
    fprintf (f, '| size | shape | bound/floor | V/floor | V/bound |\n|---|---|--:|--:|--:|\n');
    for i = k'
      fprintf (f, '| %s | %s | %.2f | %.2f | %.2f |\n', T.size_names{T.size(i)}, T.shape{i}, ...
               T.bound_floor(i), T.v_floor(i), T.v_bound(i));
    end
  end
  % The targets from the last-level cache and memory: 0.85 of the floor, or
  % 0.95 of the bound where the arithmetic bounds the point.
  far = find (T.size >= 2);
  short = far(T.target(far) < 1);
  fprintf (f, ['\n### Below the targets\n\n' ...
               'From the last-level cache or memory, %d of %d points are below 0.85 of the floor ' ...
               '(or, where the arithmetic bounds them, below 0.95 of the bound):\n\n'], ...
           numel (short), numel (far));
  if ! isempty (short)
    [~, order] = sort (T.target(short));
    fprintf (f, '| series | size | shape | V/floor | V/bound | of the target |\n|---|---|---|--:|--:|--:|\n');
    for i = short(order)'
      fprintf (f, '| %s | %s | %s | %.2f | %.2f | %.2f |\n', T.series_names{T.series(i)}, ...
               T.size_names{T.size(i)}, T.shape{i}, T.v_floor(i), T.v_bound(i), T.target(i));
    end
  end
  timed = find (! isnan (T.generic_v));
  if ! isempty (timed)
    [~, order] = sort (T.generic_v(timed));
    k = timed(order(1:min (10, end)));
    fprintf (f, ['\n### The generic set against the set of choice\n\n' ...
                 'Vexlen built with the generic walk set pinned (gen/V: its speed over the ' ...
                 'plug-in''s own choice; below 1 the generic set is slower): lowest %.2f, ' ...
                 '%d of %d points below 0.90, %d below 0.95. The ten lowest:\n\n'], ...
             min (T.generic_v(timed)), sum (T.generic_v(timed) < 0.9), numel (timed), ...
             sum (T.generic_v(timed) < 0.95));
    fprintf (f, '| series | size | shape | gen/V |\n|---|---|---|--:|\n');
    for i = k'
      fprintf (f, '| %s | %s | %s | %.2f |\n', T.series_names{T.series(i)}, ...
               T.size_names{T.size(i)}, T.shape{i}, T.generic_v(i));
    end
  end
  fprintf (f, '\n### Every point\n\n');
  fprintf (f, ['| series | size | L | shape | Vexlen | sumsq | vecnorm | floor 1 | floor 8 | generic | bound | ' ...
               'V/floor | V/sumsq | V/vecn | gen/V | V/bound |\n']);
  fprintf (f, '|---|---|--:|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n');
  for i = 1:numel (T.series)
    fprintf (f, '| %s | %s | %d | %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n', ...
             T.series_names{T.series(i)}, T.size_names{T.size(i)}, T.length(i), T.shape{i}, ...
             T.gps(i, :), T.v_floor(i), T.v_sumsq(i), T.v_vecnorm(i), T.generic_v(i), T.v_bound(i));
  end
  fclose (f);
end

function write_csv (file, T)
  f = fopen (file, 'w');
  fprintf (f, ['series,dim,size,length,shape,elements,vexlen_gps,sumsq_gps,vecnorm_gps,' ...
               'floor1_gps,floor8_gps,v_floor,v_sumsq,v_vecnorm,same_bits,generic_gps,generic_v,' ...
               'bound_gps,v_bound\n']);
  for i = 1:numel (T.series)
    fprintf (f, '%s,%d,%s,%d,%s,%d,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%d,%.4f,%.4f,%.4f,%.4f\n', ...
             T.series_names{T.series(i)}, T.dim(i), T.size_names{T.size(i)}, T.length(i), ...
             T.shape{i}, T.elements(i), T.gps(i, 1:5), T.v_floor(i), T.v_sumsq(i), ...
             T.v_vecnorm(i), T.same_bits(i), T.gps(i, 6), T.generic_v(i), T.gps(i, 7), T.v_bound(i));
  end
  fclose (f);
end

function T = read_csv (file, T)
  text = strsplit (strtrim (fileread (file)), "\n");
  n = numel (text) - 1;
  T.series = zeros (n, 1); T.dim = T.series; T.size = T.series; T.length = T.series;
  T.elements = T.series; T.gps = NaN (n, 7); T.same_bits = T.series; T.shape = cell (n, 1);
  for i = 1:n
    c = strsplit (text{i + 1}, ',');
    T.series(i) = find (strcmp (T.series_names, c{1}));
    T.dim(i) = str2double (c{2});
    T.size(i) = find (strcmp (T.size_names, c{3}));
    T.length(i) = str2double (c{4});
    T.shape{i} = c{5};
    T.elements(i) = str2double (c{6});
    T.gps(i, 1:5) = str2double (c(7:11));
    T.same_bits(i) = str2double (c{15});
    if numel (c) >= 16
      T.gps(i, 6) = str2double (c{16});
    end
    if numel (c) >= 18
      T.gps(i, 7) = str2double (c{18});
    end
  end
  T = ratios (T);
end

function T = ratios (T)
  T.v_floor = T.gps(:, 1) ./ max (T.gps(:, 4), T.gps(:, 5));
  T.v_sumsq = T.gps(:, 1) ./ T.gps(:, 2);
  T.v_vecnorm = T.gps(:, 1) ./ T.gps(:, 3);
  T.generic_v = T.gps(:, 6) ./ T.gps(:, 1);
  % The bound where it was timed (NaN elsewhere), and each point's distance
  % from its target: V/floor over 0.85, or V/bound over 0.95 where the bound
  % is below the floor.
  bound = T.gps(:, 7);
  bound(bound <= 0) = NaN;
  best_floor = max (T.gps(:, 4), T.gps(:, 5));
  T.v_bound = T.gps(:, 1) ./ bound;
  T.bound_floor = bound ./ best_floor;
  T.target = T.v_floor / 0.85;
  arithmetic = T.bound_floor < 1;
  T.target(arithmetic) = T.v_bound(arithmetic) / 0.95;
end

function draw (file, T)
  % Two rows of panels, one column per size: Vexlen over the floor above,
  % over sqrt (sumsq) below, against L; one line per series, the lines at
  % 1.0 and 0.85 across.
  if isempty (available_graphics_toolkits ())
    printf ('No graphics toolkit (install gnuplot): no picture.\n');
    return;
  end
  toolkits = available_graphics_toolkits ();
  if any (strcmp (toolkits, 'gnuplot'))
    graphics_toolkit ('gnuplot');
  else
    graphics_toolkit (toolkits{1});
  end
  fig = figure ('visible', 'off');
  set (fig, 'paperunits', 'inches', 'paperposition', [0 0 22 13]);
  colors = [0.00 0.45 0.74; 0.85 0.33 0.10; 0.47 0.67 0.19; 0.49 0.18 0.56];
  markers = {'o', 's', '^', 'd'};
  quantities = {'v_floor', 'Vexlen / floor'; 'v_sumsq', 'Vexlen / sqrt(sumsq)'};
  sizes = unique (T.size)';
  ticks = [1 2 4 8 16 64 256 1024 1e4];
  for q = 1:2
    for zi = 1:numel (sizes)
      z = sizes(zi);
      axes ('position', [0.055 + (zi - 1) * 0.33, 0.62 - (q - 1) * 0.46, 0.27, 0.33]);
      hold on;
      names = {};
      top = 1.1;
      for s = unique (T.series)'
        k = find (T.series == s & T.size == z);
        if isempty (k)
          continue;
        end
        [L, order] = sort (T.length(k));
        v = T.(quantities{q, 1})(k(order));
        top = max (top, max (v));
        semilogx (L, v, ['-' markers{s}], 'color', colors(s, :), 'linewidth', 2, ...
                  'markersize', 4);
        names{end + 1} = T.series_names{s};
        if q == 1
          % The runs' bound beside the runs it bounds.
          b = T.bound_floor(k(order));
          if any (! isnan (b))
            semilogx (L(! isnan (b)), b(! isnan (b)), ':', 'color', colors(s, :), 'linewidth', 2.5);
          end
        end
      end
      semilogx ([1 1e4], [1 1], '-k', 'linewidth', 1.5);
      semilogx ([1 1e4], [0.85 0.85], '--k', 'linewidth', 1.5);
      set (gca, 'xscale', 'log', 'xtick', ticks, 'fontsize', 12, ...
           'xticklabel', arrayfun (@(t) sprintf ('%d', t), ticks, 'UniformOutput', false));
      xlim ([1 1e4]);
      if q == 1
        ylim ([0 max(1.2, min (top * 1.05, 2))]);
      else
        ylim ([0 ceil(top * 2) / 2]);
      end
      grid on;
      xlabel ('L, the run length (for d=2 wide: the rows)');
      ylabel (quantities{q, 2});
      title (sprintf ('%s, X of %s', quantities{q, 2}, T.size_names{z}));
      hold off;
    end
  end
  % The key, in a strip of its own below the panels.
  axes ('position', [0.1 0.005 0.8 0.045], 'visible', 'off');
  hold on;
  keys = [names, {'bound, d=1', '1.0', '0.85'}];
  styles = [arrayfun(@(s) ['-' markers{s}], unique (T.series)', 'UniformOutput', false), {':', '-', '--'}];
  hues = [colors(unique (T.series), :); colors(1, :); 0 0 0; 0 0 0];
  for k = 1:numel (keys)
    plot ([k - 0.95, k - 0.65], [0.5 0.5], styles{k}, 'color', hues(k, :), 'linewidth', 2, ...
          'markersize', 5);
    text (k - 0.6, 0.5, keys{k}, 'fontsize', 13);
  end
  xlim ([0 numel(keys)]);
  ylim ([0 1]);
  hold off;
  print (fig, file, '-dpngcairo');
  close (fig);
end


T.series_names = {'d=1', 'd=2', 'd=2 wide', 'd=2 of 3-D'};
T.size_names = {'256 KiB', '8 MiB', '64 MiB'};
[processor, quick, prefix, from_csv] = map_setup (fullfile (root, 'build', 'benchmarks', 'vexlen_map'));

if from_csv
  T = read_csv ([prefix '.csv'], T);
else
  lengths = [1:16, 17 20 24 31 32 33 48 63 64 65 100 127 128 129 200 255 256 257 ...
             500 511 512 513 1000 1023 1024 1025 2000 4096 5000 10000];
  rounds = 7;
  least = 0.02;
  if quick
    lengths = [1 2 3 4 5 7 8 13 16 31 64 128 257 1024 10000];
    rounds = 2;
    least = 0.005;
  end
  sizes = [256 * 2^10, 8 * 2^20, 64 * 2^20] / 8;
  names = {'Vexlen', 'sumsq', 'vecnorm', 'floor 1', 'floor 8', 'generic', 'bound'};
  methods = 5 + (exist ('VexlenGeneric') == 3);
  T.series = []; T.dim = []; T.size = []; T.length = []; T.shape = {}; T.elements = [];
  T.gps = zeros (0, 7); T.same_bits = [];
  bounds = exist ('RunsBound') == 3;
  started = tic;
  load_before = strtrim (fileread ('/proc/loadavg'));
  printf ('%-10s %-8s %6s %-18s %8s %8s %8s %8s %8s %8s %8s | %7s %7s %7s %7s %7s\n', 'series', 'size', 'L', ...
          'shape', names{:}, 'V/floor', 'V/sumsq', 'V/vecn', 'gen/V', 'V/bound');
  for s = 1:numel (T.series_names)
    d = 2 - (s == 1);
    for z = 1:numel (sizes)
      N = sizes(z);
      for L = lengths
        shape = shape_of (s, L, N);
        if any (shape < 1) || prod (shape) > 1.5 * N
          continue;
        end
        x = reshape (mod ((1:prod (shape)) * 0.7548776662466927, 2) - 1, shape);
        y = Vexlen (x, d);
        w = sqrt (sumsq (x, d));
        same = isequal (size (y), size (w)) && isequal (typecast (y(:), 'uint64'), typecast (w(:), 'uint64'));
        if methods == 6
          g = VexlenGeneric (x, d);
          same = same && isequal (typecast (g(:), 'uint64'), typecast (w(:), 'uint64'));
          clear g;
        end
        clear y w;
        if ! same
          printf ('Vexlen (or the generic set) differs from sqrt (sumsq) at %s, d=%d\n', shape_text (shape), d);
        end
        seconds = NaN (1, 6);
        [seconds(1:methods), rate] = time_point (x, d, methods, bounds && d == 1, rounds, least);
        bound = rate / 1e9;
        T.series(end + 1, 1) = s;
        T.dim(end + 1, 1) = d;
        T.size(end + 1, 1) = z;
        T.length(end + 1, 1) = L;
        T.shape{end + 1, 1} = shape_text (shape);
        T.elements(end + 1, 1) = numel (x);
        T.gps(end + 1, :) = [numel(x) ./ seconds / 1e9, bound];
        T.same_bits(end + 1, 1) = same;
        T = ratios (T);
        printf ('%-10s %-8s %6d %-18s %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f | %7.2f %7.2f %7.2f %7.2f %7.2f\n', ...
                T.series_names{s}, T.size_names{z}, L, T.shape{end}, T.gps(end, :), ...
                T.v_floor(end), T.v_sumsq(end), T.v_vecnorm(end), T.generic_v(end), T.v_bound(end));
        clear x;
      end
    end
  end
  printf ('(G elements/s; %d points in %.0f s)\n', numel (T.series), toc (started));
  write_csv ([prefix '.csv'], T);
  load_after = strtrim (fileread ('/proc/loadavg'));
end

kind = 'the full grid';
if quick
  kind = 'part of the grid (quick)';
elseif from_csv
  kind = 'redrawn from its CSV file';
end
heading = sprintf (['# Vexlen shape map in Octave (bench/vexlen_octave_map.m)\n\n' ...
                    'On %s, %s, %s; %d points, %d differing from sqrt (sumsq) in any bit.\n'], ...
                   processor, datestr (now (), 'yyyy-mm-dd'), kind, numel (T.series), ...
                   sum (! T.same_bits));
if ! from_csv
  heading = [heading sprintf('The system''s load average (/proc/loadavg) before the run: %s; after: %s.\n', ...
                             load_before, load_after)];
end
[~, name] = fileparts (prefix);
heading = [heading sprintf('\n![%s](%s.png)\n\nEvery point, machine-readable: [%s.csv](%s.csv).\n', ...
                           'Vexlen over the floor and over sqrt(sumsq) against the run length', name, name, name)];
write_tables ([prefix '.md'], T, heading);
warning ('off', 'all');
draw ([prefix '.png'], T);
printf ('Wrote %s.csv, %s.md and %s.png\n', prefix, prefix, prefix);
