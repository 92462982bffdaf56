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
% mexFunction alone. The source files of each plug-in, and the flags of
% single files, are listed in plugin_sources.txt at the top of the tree.

  root = fileparts (fileparts (mfilename ('fullpath')));
  if nargin < 1
    folder = fullfile (root, 'build', 'plugins');
  end
  if ~exist (folder, 'dir')
    mkdir (folder);
  end

  [names, sources] = read_source_list (fullfile (root, 'plugin_sources.txt'));
  version = read_version (fullfile (root, 'CMakeLists.txt'));
  in_octave = exist ('OCTAVE_VERSION', 'builtin') ~= 0;
  objects = tempname ();
  mkdir (objects);
  cleanup = onCleanup (@() rmdir (objects, 's'));

  for k = 1:numel (names)
    name = names{k};
    if in_octave
      build_for_octave (root, folder, objects, name, sources{k});
    else
      build_for_matlab (root, folder, objects, name, sources{k});
    end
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
  if exist ('OCTAVE_VERSION', 'builtin') ~= 0
    arch = computer ();          % e.g. x86_64-pc-linux-gnu
  else
    arch = computer ('arch');    % e.g. win64, glnxa64, maca64
  end
  if ~isempty (regexp (arch, '^(x86_64|win64|glnxa64|maci64)', 'once'))
    machine = 'x86_64';
  elseif ~isempty (regexp (arch, '^(aarch64|arm64|maca64)', 'once'))
    machine = 'aarch64';
  else
    machine = arch;
  end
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

function build_for_octave (root, folder, objects, name, sources)
  % Octave's own 64-bit interface serves the plug-ins' 32-bit extents calls
  % through a small bridge. Hidden visibility and the version script leave
  % mexFunction the only export; the C++ runtime is linked in. The kernels
  % are written for -O3 (mkoctfile's own -O2 leaves their short fixed loops
  % rolled, at about half the speed).
  sources(end+1, :) = {'octave/bridge_700.cpp', ''};
  base = [strtrim(mkoctfile('-p', 'CXXFLAGS')), ...
          ' -O3 -std=c++17 -ffp-contract=off -fno-fast-math -fvisibility=hidden -fvisibility-inlines-hidden'];
  saved_cxx = getenv ('CXXFLAGS');
  saved_ld = getenv ('LDFLAGS');
  restore = onCleanup (@() restore_env (saved_cxx, saved_ld));
  files = cell (1, size (sources, 1));
  for i = 1:size (sources, 1)
    files{i} = fullfile (objects, [name, '_', regexprep(sources{i, 1}, '[/\\.]', '_'), '.o']);
    setenv ('CXXFLAGS', strtrim ([base, gcc_file_flags(sources{i, 2})]));
    [output, status] = mkoctfile ('--mex', '-c', ['-I', root], fullfile (root, sources{i, 1}), '-o', files{i});
    if status ~= 0
      error ('build_plugins:BuildFailed', 'compiling %s for %s failed:\n%s', sources{i, 1}, name, output);
    end
  end
  setenv ('LDFLAGS', [strtrim(mkoctfile('-p', 'LDFLAGS')), ' -static-libgcc -static-libstdc++']);
  [output, status] = mkoctfile ('--mex', '-o', fullfile (folder, [name, '.mex']), files{:}, ...
                                ['-Wl,--version-script=', fullfile(root, 'cmake', 'mex.map')]);
  if status ~= 0
    error ('build_plugins:BuildFailed', 'linking %s failed:\n%s', name, output);
  end
end

function restore_env (cxxflags, ldflags)
  setenv ('CXXFLAGS', cxxflags);
  setenv ('LDFLAGS', ldflags);
end

function build_for_matlab (root, folder, objects, name, sources)
  compiler = mex.getCompilerConfigurations ('C++', 'Selected');
  if isempty (compiler)
    error ('build_plugins:NoCompiler', 'no C++ compiler is set up: run "mex -setup C++" first');
  end
  msvc = strncmpi (compiler.ShortName, 'MSVC', 4);
  if msvc
    % /fp:precise neither contracts nor reorders floating-point arithmetic.
    % The entry point is the only export of an MSVC-built plug-in.
    compile = 'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:precise';
    optimise = {};
    link = {};
  elseif ispc
    % MinGW-w64: mex exports mexFunction alone through its own .def file.
    % With GCC, -O3 after mex's own optimisation flags, as for Octave.
    compile = 'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off -fno-fast-math';
    optimise = {'CXXOPTIMFLAGS=$CXXOPTIMFLAGS -O3'};
    link = {'LDFLAGS=$LDFLAGS -static-libgcc -static-libstdc++'};
  else
    % GCC on Linux: hidden visibility, and the project's version script in
    % place of mex's own export lists, leave mexFunction the only export.
    map = fullfile (root, 'cmake', 'mex.map');
    compile = 'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off -fno-fast-math -fvisibility=hidden -fvisibility-inlines-hidden';
    optimise = {'CXXOPTIMFLAGS=$CXXOPTIMFLAGS -O3'};
    link = {'LDFLAGS=$LDFLAGS -static-libgcc -static-libstdc++', ...
            ['LINKEXPORT=-Wl,--version-script,', map], ['LINKEXPORTVER=-Wl,--version-script,', map]};
  end
  if ispc
    object_suffix = '.obj';
  else
    object_suffix = '.o';
  end
  files = cell (1, size (sources, 1));
  for i = 1:size (sources, 1)
    flags = matlab_file_flags (sources{i, 2}, msvc);
    mex ('-compatibleArrayDims', '-c', '-outdir', objects, [compile, flags], optimise{:}, ['-I', root], ...
         fullfile (root, sources{i, 1}));
    % mex names the object after the source; files of the same name in two
    % folders must not meet, so each is renamed at once.
    [~, stem] = fileparts (sources{i, 1});
    made = fullfile (objects, [stem, object_suffix]);
    files{i} = fullfile (objects, [name, '_', regexprep(sources{i, 1}, '[/\\.]', '_'), object_suffix]);
    movefile (made, files{i});
  end
  mex ('-compatibleArrayDims', '-outdir', folder, '-output', name, link{:}, files{:});
end

% A file's own flags in the compiler's spelling: GCC's as listed, or their
% Visual C++ counterparts.
function flags = matlab_file_flags (listed, msvc)
  flags = '';
  if isempty (listed)
    return;
  end
  if ~msvc
    flags = gcc_file_flags (listed);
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

% A file's own flags for GCC. The AVX2 files on 64-bit Windows also get
% unaligned vector moves: the stack there is only 16-byte aligned, and GCC
% spills 32-byte vectors to it with aligned moves.
function flags = gcc_file_flags (listed)
  flags = '';
  if isempty (listed)
    return;
  end
  flags = [' ', listed];
  if ispc && ~isempty (strfind (listed, '-mavx2'))
    flags = [flags, ' -Wa,-muse-unaligned-vector-move'];
  end
end
