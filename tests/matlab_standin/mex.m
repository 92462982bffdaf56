function mex (varargin)
% MEX  A stand-in for MATLAB's mex command, for the tests that run the
% MATLAB branches of build_plugins in Octave (see build_plugins_host.m
% here). It takes the arguments build_plugins passes: -compatibleArrayDims,
% -c, -outdir, -output, -I and -D flags, VAR=value settings (where $VAR
% stands for the setting's value so far), sources (.cpp) and objects
% (.obj). It composes the compile and link commands from settings such as
% a MATLAB compiler setup holds, appends each command to the file named by
% ARBUSK_STANDIN_LOG, and, like mex, raises an error when a command fails.
%
% ARBUSK_STANDIN_COMPILER selects the setup:
%   mingw  MinGW-w64 g++: runs the commands. ARBUSK_STANDIN_CXX is the
%          compiler command, ARBUSK_STANDIN_LIBS the folder of the host's
%          import libraries (libmx.dll.a, libmex.dll.a) and
%          ARBUSK_STANDIN_DEF the .def file that exports mexFunction.
%   msvc   Visual C++ (cl and link): only writes the commands down, and for
%          each object or plug-in a file that holds its command.
  kind = getenv ('ARBUSK_STANDIN_COMPILER');
  vars = setup (kind);
  compile_only = false;
  outdir = pwd ();
  output = '';
  flags = {};
  sources = {};
  objects = {};
  i = 1;
  while i <= nargin
    arg = varargin{i};
    setting = regexp (arg, '^([A-Z_]+)=(.*)$', 'tokens', 'once');
    if strcmp (arg, '-compatibleArrayDims')
      vars.DEFINES = [vars.DEFINES, ' ', vars.DEFINE, 'MX_COMPAT_32'];
    elseif strcmp (arg, '-c')
      compile_only = true;
    elseif any (strcmp (arg, {'-outdir', '-output'}))
      if i == nargin
        error ('mex:standin:BadArgument', '%s needs a value', arg);
      end
      i += 1;
      if strcmp (arg, '-outdir')
        outdir = varargin{i};
      else
        output = varargin{i};
      end
    elseif ~isempty (setting)
      vars.(setting{1}) = expand (setting{2}, vars);
    elseif ~isempty (regexp (arg, '^-[ID].', 'once'))
      flags{end+1} = quote (arg);
    elseif ~isempty (regexp (arg, '\.(cpp|c)$', 'once'))
      sources{end+1} = arg;
    elseif ~isempty (regexp (arg, '\.obj$', 'once'))
      objects{end+1} = arg;
    else
      error ('mex:standin:BadArgument', 'the stand-in mex does not know the argument %s', arg);
    end
    i += 1;
  end

  if compile_only
    if isempty (sources) || ~isempty (objects)
      error ('mex:standin:BadArgument', 'mex -c compiles sources, and only sources');
    end
    for k = 1:numel (sources)
      [~, stem] = fileparts (sources{k});
      object = fullfile (outdir, [stem, vars.OBJEXT]);
      run (kind, 'compile', [expand(vars.COMPILE, vars), ' ', strjoin(flags, ' '), ' ', quote(sources{k}), ...
                             ' ', vars.OBJECT_OUTPUT, quote(object)], object);
    end
  else
    if ~isempty (sources) || isempty (objects) || isempty (output)
      error ('mex:standin:BadArgument', 'a link takes objects and -output, and no sources');
    end
    target = fullfile (outdir, [output, vars.LDEXT]);
    quoted = cellfun (@quote, objects, 'UniformOutput', false);
    run (kind, 'link', [expand(vars.LINK, vars), ' ', strjoin(quoted, ' '), ' ', expand('$LINKLIBS', vars), ...
                        ' ', vars.LINK_OUTPUT, quote(target)], target);
  end
end

% The settings of a compiler setup, and the commands made of them.
function vars = setup (kind)
  switch kind
    case 'mingw'
      vars.CXX = getenv ('ARBUSK_STANDIN_CXX');
      vars.CXXFLAGS = '-fexceptions -fno-omit-frame-pointer -std=c++11';
      vars.DEFINES = '-m64 -DMATLAB_MEX_FILE';
      vars.DEFINE = '-D';
      vars.CXXOPTIMFLAGS = '-O2 -fwrapv -DNDEBUG';
      vars.LDXX = '$CXX';
      vars.LDFLAGS = '-m64 -Wl,--no-undefined';
      vars.LDTYPE = '-shared';
      vars.LINKEXPORT = ['-Wl,', quote(getenv ('ARBUSK_STANDIN_DEF'))];
      vars.LINKLIBS = ['-L', quote(getenv ('ARBUSK_STANDIN_LIBS')), ' -llibmx -llibmex'];
      vars.COMPILE = '$CXX -c $DEFINES $CXXFLAGS $CXXOPTIMFLAGS';
      vars.LINK = '$LDXX $LDFLAGS $LDTYPE $LINKEXPORT';
      vars.OBJECT_OUTPUT = '-o ';
      vars.LINK_OUTPUT = '-o ';
    case 'msvc'
      vars.COMPILER = 'cl';
      vars.COMPFLAGS = '/c /GR /W3 /EHs /nologo /MD';
      vars.DEFINES = '/D_CRT_SECURE_NO_DEPRECATE /DMATLAB_MEX_FILE';
      vars.DEFINE = '/D';
      vars.OPTIMFLAGS = '/O2 /Oy- /DNDEBUG';
      vars.LINKER = 'link';
      vars.LINKFLAGS = '/nologo /dll /export:mexFunction';
      vars.LINKOPTIMFLAGS = '';
      vars.LINKLIBS = 'libmx.lib libmex.lib';
      vars.COMPILE = '$COMPILER $COMPFLAGS $OPTIMFLAGS $DEFINES';
      vars.LINK = '$LINKER $LINKFLAGS $LINKOPTIMFLAGS';
      vars.OBJECT_OUTPUT = '/Fo';
      vars.LINK_OUTPUT = '/out:';
    otherwise
      error ('mex:standin:NoSetup', 'ARBUSK_STANDIN_COMPILER is neither mingw nor msvc: "%s"', kind);
  end
  vars.OBJEXT = '.obj';
  vars.LDEXT = '.mexw64';
end

% The text with each $NAME of a setting replaced by the setting's value.
function text = expand (text, vars)
  [names, rest] = regexp (text, '\$([A-Z_]+)', 'tokens', 'split');
  text = rest{1};
  for i = 1:numel (names)
    name = names{i}{1};
    if ~isfield (vars, name)
      error ('mex:standin:NoSetting', 'no setting %s', name);
    end
    text = [text, expand(vars.(name), vars), rest{i+1}];
  end
end

function text = quote (text)
  if any (text == ' ')
    text = ['"', text, '"'];
  end
end

function run (kind, step, command, made)
  command = regexprep (strtrim (command), '\s+', ' ');
  fid = fopen (getenv ('ARBUSK_STANDIN_LOG'), 'a');
  if fid < 0
    error ('mex:standin:NoLog', 'cannot write to ARBUSK_STANDIN_LOG ("%s")', getenv ('ARBUSK_STANDIN_LOG'));
  end
  fprintf (fid, '%s %s\n', step, command);
  fclose (fid);
  if strcmp (kind, 'msvc')
    fid = fopen (made, 'w');
    fprintf (fid, '%s\n', command);
    fclose (fid);
    return;
  end
  [status, output] = system ([command, ' 2>&1']);
  if status ~= 0
    error ('mex:standin:Failed', '%s failed (status %d): %s\n%s', step, status, command, output);
  end
end
