% The search map of Tornquil in Octave: pool rows m, block width G and probe
% columns n swept one at a time around a few base points (each 1 to 16 one
% by one, then up to 10^5 rows and 256 columns), with probes below and
% beyond the 512 KiB probe block, and each point timed with its probe at
% several addresses, beside the loop a user would write with the BLAS:
%   V = pool(:, cols)' * probe;  [b, i] = max (V(:));   per trial.
% The addresses: six probes made afresh one after another, as a user's loop
% does (probe = randn (m, n), each replacing the last: Octave's allocator
% puts them where it likes), then four views of one larger matrix that start
% 1, 4, 8 and 517 doubles into it (Octave shares the data of a range of
% elements, so the plug-in sees the probe at that offset). The pool is
% 64 MiB (at least two blocks), so each trial's block comes from memory or
% the last-level cache, and the target is +Inf: both run all their trials.
% Each time is the best of three rounds of calls lasting at least 20 ms; the
% BLAS loop is timed on the same probe as Tornquil, its rounds and
% Tornquil's taking turns.
%
% Per point: Tornquil's time per trial at its fastest and slowest address,
% the BLAS loop's, `ratio` = the BLAS loop's time over Tornquil's at the
% address where that is lowest (above 1: Tornquil is faster everywhere), and
% `spread` = Tornquil's slowest address over its fastest.
%
% The BLAS is OpenBLAS on one thread for this run only; from the source
% tree, after the release build, on one core:
%
%   OPENBLAS_NUM_THREADS=1 LD_LIBRARY_PATH=/usr/lib/x86_64-linux-gnu/openblas-pthread \
%     taskset -c 5 octave-cli --no-history --norc bench/tornquil_octave_map.m [quick] [PREFIX]
% writes PREFIX.csv (every point, with Tornquil's time at each address),
% PREFIX.md (the worst points, then every point) and PREFIX.png (the ratio
% and the spread against each swept extent); PREFIX is
% build/benchmarks/tornquil_map unless named. `quick` runs part of the grid
% with shorter rounds; a CSV file as the argument redraws from it.

1;
root = fileparts (fileparts (mfilename ('fullpath')));
addpath (fullfile (root, 'bench'));  % blas_loop, map_setup
addpath (fullfile (root, 'build', 'release', 'mex'));
addpath (fullfile (root, 'build', 'release', 'bench', 'mex'));

function seconds = best_times (fs, rounds, least)
  % The best time per call of each function of fs over `rounds` rounds of
  % calls lasting `least`, the functions' rounds taking turns, so that a
  % slow phase of the machine costs each of them a round, not one of them
  % all of its own.
  reps = zeros (1, numel (fs));
  for i = 1:numel (fs)
    t = tic; fs{i} (); first = toc (t);
    reps(i) = max (1, ceil (least / max (first, 1e-6)));
  end
  seconds = Inf (1, numel (fs));
  for r = 1:rounds
    for i = 1:numel (fs)
      f = fs{i};
      t = tic;
      for k = 1:reps(i)
        f ();
      end
      seconds(i) = min (seconds(i), toc (t) / reps(i));
    end
  end
end


function [torn, blas] = time_point (m, G, n, rounds, least, addresses)
  % Tornquil's and the BLAS loop's seconds per trial at each address.
  pool_values = 64 * 2^20 / 8;
  columns = max (2, floor (pool_values / m / G)) * G;
  pool = 2 * rand (m, columns) - 1;
  pairs = m * G * n;
  trials = min (32, max (4, ceil (1e8 / pairs)));
  list = randi (columns / G, 1, trials);
  order = randi (trials, 1, trials);
  offsets = addresses{2};
  torn = zeros (1, addresses{1} + numel (offsets));
  blas = torn;
  for a = 1:numel (torn)
    if a <= addresses{1}
      probe = randn (m, n);
    else
      if a == addresses{1} + 1
        clear probe;
        base = randn (m * n + max (offsets), 1);
      end
      k = offsets(a - addresses{1});
      probe = reshape (base(k + 1 : k + m * n), m, n);
    end
    seconds = best_times ({@() Tornquil(trials, list, pool, probe, Inf, G, 0), ...
                           @() blas_loop(trials, list, order, pool, probe, Inf, G)}, rounds, least) / trials;
    torn(a) = seconds(1);
    blas(a) = seconds(2);
  end
end

function T = summarize (T)
  T.torn_best = min (T.torn, [], 2);
  T.torn_slowest = max (T.torn, [], 2);
  T.blas_best = min (T.blas, [], 2);
  T.ratio = min (T.blas ./ T.torn, [], 2);
  T.spread = T.torn_slowest ./ T.torn_best;
end

function write_csv (file, T)
  f = fopen (file, 'w');
  fprintf (f, ['sweep,m,G,n,probe_kib,beyond_block,tornquil_best_ms,tornquil_slowest_ms,' ...
               'blas_best_ms,ratio,spread,tornquil_ms_by_address,blas_ms_by_address\n']);
  for i = 1:numel (T.m)
    fprintf (f, '%s,%d,%d,%d,%.1f,%d,%.5f,%.5f,%.5f,%.4f,%.4f,%s,%s\n', T.sweep{i}, T.m(i), ...
             T.G(i), T.n(i), T.m(i) * T.n(i) * 8 / 1024, T.m(i) * T.n(i) > 65536, ...
             1e3 * T.torn_best(i), 1e3 * T.torn_slowest(i), 1e3 * T.blas_best(i), T.ratio(i), ...
             T.spread(i), sprintf ('%.5f ', 1e3 * T.torn(i, :))(1:end-1), ...
             sprintf ('%.5f ', 1e3 * T.blas(i, :))(1:end-1));
  end
  fclose (f);
end

function T = read_csv (file)
  text = strsplit (strtrim (fileread (file)), "\n");
  n = numel (text) - 1;
  T.sweep = cell (n, 1); T.m = zeros (n, 1); T.G = T.m; T.n = T.m;
  for i = 1:n
    c = strsplit (text{i + 1}, ',');
    T.sweep{i} = c{1};
    T.m(i) = str2double (c{2}); T.G(i) = str2double (c{3}); T.n(i) = str2double (c{4});
    T.torn(i, :) = str2double (strsplit (c{12}, ' ')) / 1e3;
    T.blas(i, :) = str2double (strsplit (c{13}, ' ')) / 1e3;
  end
  T = summarize (T);
end

function write_tables (file, T, heading, address_names)
  f = fopen (file, 'w');
  fprintf (f, '%s', heading);
  fprintf (f, ['\nms per trial. Tornquil at its fastest and slowest address; the BLAS loop at its ' ...
               'fastest; ratio = the BLAS loop''s time over Tornquil''s at the address where that ' ...
               'is lowest (above 1: Tornquil is faster at every address); spread = Tornquil''s ' ...
               'slowest address over its fastest. The probe is beyond the 512 KiB probe block ' ...
               'where marked. Addresses: %s.\n'], strjoin (address_names, ', '));
  lists = {'ratio', 'The ten lowest ratios to the BLAS loop', 'ascend';
           'spread', 'The ten largest spreads over addresses', 'descend'};
  for c = 1:rows (lists)
    [~, order] = sort (T.(lists{c, 1}), lists{c, 3});
    fprintf (f, '\n### %s\n\n', lists{c, 2});
    table_rows (f, T, order(1:min (10, end))');
  end
  fprintf (f, '\n### Every point\n\n');
  table_rows (f, T, 1:numel (T.m));
  fprintf (f, '\n### Tornquil''s ms per trial at each address\n\n');
  fprintf (f, '| m, G, n |%s\n|---|%s\n', sprintf (' %s |', address_names{:}), ...
           repmat ('--:|', 1, numel (address_names)));
  for i = 1:numel (T.m)
    fprintf (f, '| %d, %d, %d |%s\n', T.m(i), T.G(i), T.n(i), sprintf (' %.4f |', 1e3 * T.torn(i, :)));
  end
  fclose (f);
end

function table_rows (f, T, which)
  fprintf (f, ['| sweep | m, G, n | probe | Tornquil fastest | Tornquil slowest | BLAS loop | ' ...
               'ratio | spread |\n|---|---|---|--:|--:|--:|--:|--:|\n']);
  for i = which
    where = 'below';
    if T.m(i) * T.n(i) > 65536
      where = 'beyond';
    end
    fprintf (f, '| %s | %d, %d, %d | %s | %.4f | %.4f | %.4f | %.3f | %.2f |\n', T.sweep{i}, ...
             T.m(i), T.G(i), T.n(i), where, 1e3 * T.torn_best(i), 1e3 * T.torn_slowest(i), ...
             1e3 * T.blas_best(i), T.ratio(i), T.spread(i));
  end
end

function draw (file, T)
  % One column per swept extent: the ratio to the BLAS loop at the worst
  % address above, the spread over addresses below; one line per sweep.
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
  colors = [0.00 0.45 0.74; 0.85 0.33 0.10; 0.47 0.67 0.19; 0.49 0.18 0.56; 0.30 0.75 0.93; ...
            0.64 0.08 0.18];
  markers = {'o', 's', '^', 'd', 'v', 'x'};
  axes_of = {'rows', 'm', 'pool rows m'; 'width', 'G', 'block width G'; 'columns', 'n', 'probe columns n'};
  quantities = {'ratio', 'BLAS loop / Tornquil, worst address', 1; ...
                'spread', 'Tornquil, slowest / fastest address', 1.25};
  sweeps = unique (T.sweep, 'stable');
  ticks = [0.001 0.002 0.005 0.01 0.02 0.05 0.1 0.2 0.5 1 1.25 1.5 2 3 5 10 20 50 100 200 500];
  steps = [1 2 4 8 16 64 256 1000 10000 100000];
  for c = 1:rows (axes_of)
    shown = find (strncmp (sweeps, axes_of{c, 1}, numel (axes_of{c, 1})))';
    for q = 1:2
      axes ('position', [0.05 + (c - 1) * 0.33, 0.62 - (q - 1) * 0.43, 0.27, 0.33]);
      hold on;
      top = quantities{q, 3} * 1.2;
      low = Inf;
      for s = shown
        k = find (strcmp (T.sweep, sweeps{s}));
        [x, order] = sort (T.(axes_of{c, 2})(k));
        v = T.(quantities{q, 1})(k(order));
        top = max (top, max (v));
        low = min (low, min (v));
        loglog (x, v, ['-' markers{mod (s - 1, 6) + 1}], 'color', colors(mod (s - 1, 6) + 1, :), ...
                'linewidth', 2, 'markersize', 5);
      end
      extent = [1 max(T.(axes_of{c, 2}))];
      loglog (extent, quantities{q, 3} * [1 1], '--k', 'linewidth', 1.5);
      range = [min(0.8, low / 1.2), top * 1.2];
      marks = ticks(ticks >= range(1) & ticks <= range(2));
      if range(2) / range(1) > 20
        marks = marks(! ismember (marks, [1.25 1.5 3]));
      elseif q == 1
        marks = marks(marks != 1.25);
      end
      across = steps(steps <= extent(2));
      set (gca, 'xscale', 'log', 'yscale', 'log', 'fontsize', 12, 'ytick', marks, ...
           'yticklabel', arrayfun (@(t) sprintf ('%g', t), marks, 'UniformOutput', false), ...
           'xtick', across, 'xticklabel', arrayfun (@(t) sprintf ('%d', t), across, 'UniformOutput', false));
      xlim (extent);
      ylim (range);
      grid on;
      xlabel (axes_of{c, 3});
      ylabel (quantities{q, 2});
      hold off;
    end
    % The key of this column, below its panels.
    axes ('position', [0.05 + (c - 1) * 0.33, 0.0, 0.27, 0.1], 'visible', 'off');
    hold on;
    entries = numel (shown) + 1;
    for e = 1:entries
      y = entries - e + 0.5;
      if e <= numel (shown)
        s = shown(e);
        plot ([0.02 0.12], [y y], ['-' markers{mod (s - 1, 6) + 1}], ...
              'color', colors(mod (s - 1, 6) + 1, :), 'linewidth', 2, 'markersize', 5);
        text (0.15, y, sweeps{s}, 'fontsize', 12);
      else
        plot ([0.02 0.12], [y y], '--k', 'linewidth', 1.5);
        text (0.15, y, 'targets: ratio 1.0, spread 1.25', 'fontsize', 12);
      end
    end
    xlim ([0 1]);
    ylim ([0 4]);
    hold off;
  end
  print (fig, file, '-dpngcairo');
  close (fig);
end

[processor, quick, prefix, from_csv] = map_setup (fullfile (root, 'build', 'benchmarks', 'tornquil_map'));

offsets = [1 4 8 517];
address_names = [arrayfun(@(k) sprintf ('fresh %d', k), 1:6, 'UniformOutput', false), ...
                 arrayfun(@(k) sprintf ('+%d', k), offsets, 'UniformOutput', false)];
if from_csv
  T = read_csv ([prefix '.csv']);
else
  % The sweeps: one extent runs over its values around a base point.
  few = 1:16;
  rows_ = [few, 64, 128, 1000, 10000, 100000];
  widths = [few, 32, 64];
  columns_ = [few, 64, 256];
  sweeps = {'rows: G=4 n=4',        'm', rows_,    [0 4 4];
            'rows: G=16 n=64',      'm', rows_,    [0 16 64];
            'width: m=100000 n=2',  'G', widths,   [100000 0 2];
            'width: m=1000 n=8',    'G', widths,   [1000 0 8];
            'columns: m=100000 G=1', 'n', [few, 64], [100000 1 0];
            'columns: m=10000 G=8', 'n', columns_, [10000 8 0];
            'columns: m=1000 G=16', 'n', columns_, [1000 16 0]};
  rounds = 3;
  least = 0.02;
  addresses = {6, offsets};
  if quick
    pick = @(v) v(unique (round (linspace (1, numel (v), 6))));
    sweeps(:, 3) = cellfun (pick, sweeps(:, 3), 'UniformOutput', false);
    rounds = 2;
    least = 0.005;
  end

  maps = fileread ('/proc/self/maps');
  libraries = unique (regexp (maps, '/\S*(blas|lapack)\S*\.so\S*', 'match'));
  blas_text = sprintf ('BLAS loaded: %s; OPENBLAS_NUM_THREADS=%s', strjoin (libraries, ', '), ...
                       getenv ('OPENBLAS_NUM_THREADS'));
  printf ('%s\n', blas_text);
  rand ('seed', 1);
  randn ('seed', 1);
  T.sweep = {}; T.m = []; T.G = []; T.n = []; T.torn = zeros (0, 10); T.blas = T.torn;
  started = tic;
  load_before = strtrim (fileread ('/proc/loadavg'));
  printf ('%-24s %-18s %10s %10s %10s %7s %7s\n', 'sweep', 'm, G, n', 'T fastest', 'T slowest', ...
          'BLAS', 'ratio', 'spread');
  for s = 1:rows (sweeps)
    for v = sweeps{s, 3}
      point = sweeps{s, 4};
      point(find (strcmp (sweeps{s, 2}, {'m', 'G', 'n'}))) = v;
      [torn, blas] = time_point (point(1), point(2), point(3), rounds, least, addresses);
      T.sweep{end + 1, 1} = sweeps{s, 1};
      T.m(end + 1, 1) = point(1); T.G(end + 1, 1) = point(2); T.n(end + 1, 1) = point(3);
      T.torn(end + 1, :) = torn; T.blas(end + 1, :) = blas;
      T = summarize (T);
      printf ('%-24s %-18s %10.4f %10.4f %10.4f %7.2f %7.2f\n', T.sweep{end}, ...
              sprintf ('%d, %d, %d', point), 1e3 * T.torn_best(end), 1e3 * T.torn_slowest(end), ...
              1e3 * T.blas_best(end), T.ratio(end), T.spread(end));
    end
  end
  printf ('(ms per trial; %d points in %.0f s)\n', numel (T.m), toc (started));
  write_csv ([prefix '.csv'], T);
  load_after = strtrim (fileread ('/proc/loadavg'));
end

kind = 'the full grid';
if quick
  kind = 'part of the grid (quick)';
elseif from_csv
  kind = 'redrawn from its CSV file';
end
heading = sprintf (['# Tornquil search map in Octave (bench/tornquil_octave_map.m)\n\n' ...
                    'On %s, %s, %s; %d points, each at %d probe addresses.\n'], processor, ...
                   datestr (now (), 'yyyy-mm-dd'), kind, numel (T.m), columns (T.torn));
if ! from_csv
  heading = [heading sprintf('%s.\nThe system''s load average (/proc/loadavg) before the run: %s; after: %s.\n', ...
                             blas_text, load_before, load_after)];
end
[~, name] = fileparts (prefix);
heading = [heading sprintf('\n![%s](%s.png)\n\nEvery point, machine-readable: [%s.csv](%s.csv).\n', ...
                           'Tornquil against the BLAS loop and over probe addresses', name, name, name)];
write_tables ([prefix '.md'], T, heading, address_names);
warning ('off', 'all');
draw ([prefix '.png'], T);
printf ('Wrote %s.csv, %s.md and %s.png\n', prefix, prefix, prefix);
