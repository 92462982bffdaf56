function build_plugins (folder)
% BUILD_PLUGINS  Build the Vexlen and Tornquil plug-ins from source.
%
%   build_plugins           builds into build/plugins of this source tree
%   build_plugins (FOLDER)  builds into FOLDER
%
% Works in MATLAB (with "mex -compatibleArrayDims" and the C++ compiler
% chosen by "mex -setup C++": MinGW-w64 or Microsoft Visual C++ on Windows,
% GCC on Linux) and in GNU Octave (with its mkoctfile). The folder gets the
% plug-ins and their help files; add it to the path with ADDPATH.
%
% The plug-ins must be compiled without fused multiply-add and without
% fast-math, as below: their results are defined to the bit. They export
% mexFunction alone and carry no debug information. The source files of
% each plug-in, and the flags of single files, are listed in
% plugin_sources.txt at the top of the tree.
%
% With GCC on 64-bit Windows the wide-register files (AVX2 and wider) need
% an assembler that takes -muse-unaligned-vector-move (binutils 2.38 or
% later). Where it does not, the plug-ins are built without those files, with
% SSE2 as their widest path, and a line says so.

  root = fileparts (fileparts (mfilename ('fullpath')));
  if nargin < 1
    folder = fullfile (root, 'build', 'plugins');
  end
  if ~exist (folder, 'dir')
    mkdir (folder);
  end

  [names, sources] = read_source_list (fullfile (root, 'plugin_sources.txt'));
  version = read_version (fullfile (root, 'CMakeLists.txt'));
  host = build_plugins_host ();
  objects = tempname ();
  mkdir (objects);
  cleanup = onCleanup (@() rmdir (objects, 's'));
  if host.octave
    saved_cxx = getenv ('CXXFLAGS');
    saved_ld = getenv ('LDFLAGS');
    restore = onCleanup (@() restore_env (saved_cxx, saved_ld));
    tool = octave_tool (root, host);
  else
    tool = matlab_tool (root, host);
  end
  [sources, defines] = without_wide_files_if_refused (tool, sources, objects);

  for k = 1:numel (names)
    name = names{k};
    listed = [sources{k}; tool.added_sources];
    files = cell (1, size (listed, 1));
    for i = 1:size (listed, 1)
      % Files of the same name in two folders must not meet.
      files{i} = fullfile (objects, [name, '_', regexprep(listed{i, 1}, '[/\\.]', '_'), tool.object_suffix]);
      tool.compile (fullfile (root, listed{i, 1}), files{i}, tool.file_flags (listed{i, 2}), defines);
    end
    tool.link (folder, name, files);
    help_file = fullfile (root, lower (name), [name, '.m']);
    write_help (help_file, fullfile (folder, [name, '.m']), version);
    fprintf ('%s %s: built in %s\n', name, version, folder);
  end
end

% The plug-ins in the order of the list, and for each the files this
% machine compiles (those of every machine and its own) as rows of
% {path from the top, extra compiler flags}.
function [names, sources] = read_source_list (list)
  text = fileread (list);
  lines = regexp (text, '[^\r\n]+', 'match');
  names = {};
  sources = {};
  machine = build_machine ();
  for i = 1:numel (lines)
    line = strtrim (lines{i});
    if isempty (line) || line(1) == '#'
      continue;
    end
    fields = regexp (line, '\s+', 'split');
    if numel (fields) < 3 || ~any (strcmp (fields{3}, {'any', 'x86_64', 'aarch64'}))
      error ('build_plugins:BadList', '%s: a line names a plug-in, a file and its machines (any, x86_64 or aarch64): %s', list, line);
    end
    k = find (strcmp (names, fields{1}));
    if isempty (k)
      names{end+1} = fields{1};
      sources{end+1} = cell (0, 2);
      k = numel (names);
    end
    if strcmp (fields{3}, 'any') || strcmp (fields{3}, machine)
      sources{k}(end+1, :) = {fields{2}, strjoin(fields(4:end), ' ')};
    end
  end
end

% The machine the plug-ins are built for, as plugin_sources.txt names it:
% x86_64 or aarch64 (or the host's own name for any other).
function machine = build_machine ()
  host = build_plugins_host ();
  machine = host.machine;
end

% The project's version, from its one place: project(... VERSION ...).
function version = read_version (cmakelists)
  found = regexp (fileread (cmakelists), 'project\s*\(\s*\w+\s+VERSION\s+([0-9.]+)', 'tokens', 'once');
  if isempty (found)
    error ('build_plugins:NoVersion', 'no project version in %s', cmakelists);
  end
  version = found{1};
end

% The help file with the version filled in, as the CMake build writes it.
function write_help (source, target, version)
  text = strrep (fileread (source), '@PROJECT_VERSION@', version);
  fid = fopen (target, 'w');
  if fid < 0
    error ('build_plugins:CannotWrite', 'cannot write %s', target);
  end
  fwrite (fid, text);
  fclose (fid);
end

% Whether the wide-register files can be built here, and if not, the files
% without them and the defines that cap the plug-ins at SSE2 (the gateways
% then never ask for a wide path, and the kernel tables name none). Only GCC
% on 64-bit Windows adds an assembler option to those files; a tiny file is
% compiled with it, by the compiler that builds the plug-ins.
function [sources, defines] = without_wide_files_if_refused (tool, sources, objects)
  defines = {};
  listed = vertcat (sources{:});
  wide = cellfun (@is_wide, listed(:, 2));
  option = unaligned_moves_option ();
  if ~any (wide) || isempty (strfind (tool.file_flags (listed{find (wide, 1), 2}), option))
    return;
  end
  probe = fullfile (objects, 'assembler_probe.cpp');
  fid = fopen (probe, 'w');
  if fid < 0
    error ('build_plugins:CannotWrite', 'cannot write %s', probe);
  end
  fprintf (fid, 'int arbusk_assembler_probe () { return 0; }\n');
  fclose (fid);
  target = fullfile (objects, ['assembler_probe', tool.object_suffix]);
  plain = strrep (tool.file_flags (listed{find (wide, 1), 2}), [' ', option], '');
  tool.compile (probe, target, plain, {});
  try
    tool.compile (probe, target, [plain, ' ', option], {});
    return;
  catch
  end
  flags = unique (regexp (strjoin (listed(wide, 2)', ' '), '-mavx\S*', 'match'));
  fprintf (['build_plugins: building without the wide-register files (%s), SSE2 is the widest path: ', ...
            'the assembler does not take %s, which they need on 64-bit Windows (binutils 2.38 or later does)\n'], ...
           strjoin (flags, ' '), option);
  for k = 1:numel (sources)
    keep = ~cellfun (@is_wide, sources{k}(:, 2));
    sources{k} = sources{k}(keep, :);
  end
  defines = {'-DARBUSK_SIMD_PATH=Sse2', '-DARBUSK_NO_WIDE_PATHS'};
end

% Whether a file's flags enable registers wider than SSE2's: AVX and beyond
% (-mavx, -mavx2, -mavx512f, ...).
function wide = is_wide (listed)
  wide = ~isempty (regexp (listed, '(^|\s)-mavx', 'once'));
end

function option = unaligned_moves_option ()
  option = '-Wa,-muse-unaligned-vector-move';
end

% Octave's mkoctfile. Its own 64-bit interface serves the plug-ins' 32-bit
% extents calls through a small bridge, added to each plug-in. Hidden
% visibility and the version script leave mexFunction the only export; the
% C++ runtime is linked in. The kernels are written for -O3 (mkoctfile's
% own -O2 leaves their short fixed loops rolled, at about half the speed);
% -g0 and -s drop the debug information that mkoctfile's flags ask for.
function tool = octave_tool (root, host)
  base = [strtrim(mkoctfile('-p', 'CXXFLAGS')), ' -O3 -g0 -std=c++17 -ffp-contract=off -fno-fast-math', ...
          ' -fvisibility=hidden -fvisibility-inlines-hidden'];
  ldflags = [strtrim(mkoctfile('-p', 'LDFLAGS')), ' -static-libgcc -static-libstdc++ -s'];
  map = fullfile (root, 'cmake', 'mex.map');
  tool.added_sources = {'octave/bridge_700.cpp', ''};
  tool.object_suffix = '.o';
  tool.file_flags = @(listed) gcc_file_flags (listed, host.windows);
  tool.compile = @(source, object, flags, defines) octave_compile (root, base, source, object, flags, defines);
  tool.link = @(folder, name, files) octave_link (ldflags, map, folder, name, files);
end

function octave_compile (root, base, source, object, flags, defines)
  setenv ('CXXFLAGS', strtrim ([base, flags]));
  [output, status] = mkoctfile ('--mex', '-c', ['-I', root], defines{:}, source, '-o', object);
  if status ~= 0
    error ('build_plugins:BuildFailed', 'compiling %s failed:\n%s', source, output);
  end
end

function octave_link (ldflags, map, folder, name, files)
  setenv ('LDFLAGS', ldflags);
  [output, status] = mkoctfile ('--mex', '-o', fullfile (folder, [name, '.mex']), files{:}, ...
                                ['-Wl,--version-script=', map]);
  if status ~= 0
    error ('build_plugins:BuildFailed', 'linking %s failed:\n%s', name, output);
  end
end

function restore_env (cxxflags, ldflags)
  setenv ('CXXFLAGS', cxxflags);
  setenv ('LDFLAGS', ldflags);
end

% MATLAB's mex, with the C++ compiler that "mex -setup C++" chose.
function tool = matlab_tool (root, host)
  compiler = host.compiler;
  if isempty (compiler)
    error ('build_plugins:NoCompiler', 'no C++ compiler is set up: run "mex -setup C++" first');
  end
  msvc = strncmpi (compiler.ShortName, 'MSVC', 4);
  if msvc
    % /fp:precise neither contracts nor reorders floating-point arithmetic.
    % The entry point is the only export of an MSVC-built plug-in, which
    % carries no debug information unless mex is asked for it (-g).
    compile = {'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:precise'};
    link = {};
  elseif host.windows
    % MinGW-w64: mex exports mexFunction alone through its own .def file.
    % With GCC, -O3 after mex's own optimisation flags, as for Octave; the
    % runtime libraries (winpthread too) linked in, no debug information.
    compile = {'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off -fno-fast-math -g0', ...
               'CXXOPTIMFLAGS=$CXXOPTIMFLAGS -O3'};
    link = {'LDFLAGS=$LDFLAGS -static-libgcc -static-libstdc++ -static -s'};
  else
    % GCC on Linux: hidden visibility, and the project's version script in
    % place of mex's own export lists, leave mexFunction the only export.
    map = fullfile (root, 'cmake', 'mex.map');
    compile = {['CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off -fno-fast-math -g0', ...
                ' -fvisibility=hidden -fvisibility-inlines-hidden'], ...
               'CXXOPTIMFLAGS=$CXXOPTIMFLAGS -O3'};
    link = {'LDFLAGS=$LDFLAGS -static-libgcc -static-libstdc++ -s', ...
            ['LINKEXPORT=-Wl,--version-script,', map], ['LINKEXPORTVER=-Wl,--version-script,', map]};
  end
  tool.added_sources = cell (0, 2);
  if host.windows
    tool.object_suffix = '.obj';
  else
    tool.object_suffix = '.o';
  end
  tool.file_flags = @(listed) matlab_file_flags (listed, msvc, host.windows);
  tool.compile = @(source, object, flags, defines) ...
      matlab_compile (root, compile, tool.object_suffix, source, object, flags, defines);
  tool.link = @(folder, name, files) mex ('-compatibleArrayDims', '-outdir', folder, '-output', name, link{:}, files{:});
end

% mex names the object after the source, in the folder given; it is renamed
% to the object asked for at once.
function matlab_compile (root, compile, object_suffix, source, object, flags, defines)
  [objects, ~] = fileparts (object);
  compile{1} = [compile{1}, flags];
  mex ('-compatibleArrayDims', '-c', '-outdir', objects, compile{:}, ['-I', root], defines{:}, source);
  [~, stem] = fileparts (source);
  made = fullfile (objects, [stem, object_suffix]);
  if ~strcmp (made, object)
    movefile (made, object);
  end
end

% A file's own flags in the compiler's spelling: GCC's as listed, or their
% Visual C++ counterparts.
function flags = matlab_file_flags (listed, msvc, windows)
  flags = '';
  if isempty (listed)
    return;
  end
  if ~msvc
    flags = gcc_file_flags (listed, windows);
    return;
  end
  for flag = regexp (listed, '\s+', 'split')
    switch flag{1}
      case {'-mavx2', '-mavx512f', '-mavx512dq', '-mavx512vl', '-mavx512bw', '-mno-fma', '-msse2', '-msse4.1', '-msse4.2', '-mssse3'}
        % Visual C++ compiles these intrinsics without a flag. /arch:AVX2
        % would let it use AVX2 elsewhere in the file, and older versions
        % then contract multiplications and additions into FMA.
      otherwise
        error ('build_plugins:UnknownFlag', 'no Visual C++ counterpart of %s is known', flag{1});
    end
  end
end

% A file's own flags for GCC. The wide-register files on 64-bit Windows also
% get unaligned vector moves: the stack there is only 16-byte aligned, and
% GCC spills 32- and 64-byte vectors to it with aligned moves.
function flags = gcc_file_flags (listed, windows)
  flags = '';
  if isempty (listed)
    return;
  end
  flags = [' ', listed];
  if windows && is_wide (listed)
    flags = [flags, ' ', unaligned_moves_option()];
  end
end
